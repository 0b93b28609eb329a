#pragma once
// The instrument's two lists: the voice clips and the dives.
namespace bx {

enum class TableId { Voice, Log };

}  // namespace bx
