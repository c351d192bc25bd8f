/*
 * Builds the real main window over the simulated ports of AppWorld and gives tests short ways to
 * reach its controls and work them with keys and clicks. The constructor lists COM3 and COM12 and
 * attaches a module to COM3. Call show() next: the accessors use the window without checking for
 * null.
 */
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/windows/frm_main.h"
#include "app_world.h"
#include "sim/model/module_model.h"
#include "window/port_panel.h"

namespace tqm::testing {

// The real main window, shown offscreen, over the virtual world with a module on COM3.
struct MainWindowWorld : AppWorld {
    ModuleModel module3;
    frmMain* window = nullptr;

    MainWindowWorld() {
        ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
        ports.addPort(12, QStringLiteral("/dev/ttyUSB0"));
        ports.attach(3, module3);
    }
    // The window goes first, while the ports and the module still exist. A test that deletes it
    // earlier must set the pointer to null.
    ~MainWindowWorld() {
        delete window;
        ports.detach(3);
    }

    frmMain& show() {
        window = new frmMain(platform, identity);
        window->Load();
        window->show();
        return *window;
    }

    frmMainLogic& logic() { return window->logic(); }
    FormState& form() { return window->logic().form(); }
    template <typename W>
    W* get(const char* name) const {
        // Gives null when the control is not of the type asked for.
        return qobject_cast<W*>(window->control(QString::fromUtf8(name)));
    }
    QComboBox* combo(const char* name) const { return get<QComboBox>(name); }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    QLineEdit* line(const char* name) const { return get<QLineEdit>(name); }
    QPlainTextEdit* monitor() const { return get<QPlainTextEdit>("txtMonitor"); }

    // The user picks an entry with the keyboard, as from the drop-down.
    static void pick(QComboBox* box, int index) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        // An index of -1, as findText gives for an unknown text, sends no Down and leaves the
        // first entry chosen.
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Open COM3 at 9600 8N1 from the panel.
    void openCom3() {
        pick(combo("ComboPort"), combo("ComboPort")->findText(QStringLiteral("COM3")));
        pick(combo("Combt"), combo("Combt")->findText(QStringLiteral("9600")));
        click(button("cmdOpenPort"));
    }
};

}  // namespace tqm::testing
