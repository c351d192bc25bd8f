#pragma once

namespace tqm {

// Keeps Qt's own debug, info and warning messages (a missing XDG_RUNTIME_DIR, a font or platform
// plugin note) off stderr, where scripts read the programs' own messages: they are shown only
// when asked for, with TQM8LK_QT_MESSAGES=1 or Qt's QT_LOGGING_RULES. Critical and fatal
// messages always go through. Called first thing in main, before Qt is started.
void KeepQtMessagesOffStderrUnlessAsked();

}  // namespace tqm
