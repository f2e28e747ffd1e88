#pragma once

class QApplication;

namespace tival {

// One dark look for every window and dialog of the program, the platform's
// own (file dialogs, message boxes) included: the Fusion style with a dark
// palette whose text keeps a readable contrast on every background.
void applyDarkLook(QApplication& app);

}  // namespace tival
