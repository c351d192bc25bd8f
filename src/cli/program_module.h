#pragma once

#include <QString>

namespace tqm {

// Opens one of the program's own modules (calibrate's PDF writer, the network lines): beside the
// program in a build tree, else in /usr/lib/<multiarch>/tqm8lk as installed, each relative to
// the program's own file (never a search path or a variable, so nothing else can be loaded).
struct ProgramModule {
    void* handle = nullptr;  // dlopen's, null when not loaded
    QString path;            // the file loaded, or that failed to load
    QString error;           // dlerror's text, or "looked for ..." when there is no such file
    bool found = false;
};
ProgramModule OpenProgramModule(const char* file);

}  // namespace tqm
