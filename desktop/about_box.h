#pragma once
// The About box: the program's name, version and purpose and, while an
// instrument is connected, its identity as the window shows it.
#include <QString>

namespace bx {

class QtWindow;

// The body of the box, in the installed language.
QString aboutText(QtWindow& window);
// Shows the box, modal, until the user closes it.
void showAboutBox(QtWindow& window);

}  // namespace bx
