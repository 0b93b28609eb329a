#pragma once
// A focus ring that can be seen: the platform styles mark the focused
// control with a hairline or a slight tint, which a tired eye misses.
namespace bx {

// Wraps the application's style once; later calls do nothing.
void installFocusStyle();

}  // namespace bx
