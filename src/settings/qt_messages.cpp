/*
 * Installs a Qt message handler that drops all but critical and fatal messages and hands those on.
 */
#include "settings/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace tqm {

namespace {

QtMessageHandler gQtDefault = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (gQtDefault != nullptr)
        gQtDefault(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

void KeepQtMessagesOffStderrUnlessAsked() {
    // Text that is no number reads as 0 and asks for nothing; QT_LOGGING_RULES counts once set,
    // even to nothing.
    if (qEnvironmentVariableIntValue("TQM8LK_QT_MESSAGES") != 0 ||
        qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    gQtDefault = qInstallMessageHandler(Filter);
}

}  // namespace tqm
