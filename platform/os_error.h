#pragma once
// The operating system's reason for a failure, as a user or a bug report
// needs it: the error's name and its text, e.g. "EACCES (Permission denied)".
#include <string>

namespace bx {

std::string osErrorText(int error);

}  // namespace bx
