// The main window's 保存配置… / 载入配置… / 比较 buttons: where they are, and a click that reaches
// the module through the window, offscreen in virtual time.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/windows/profile_buttons.h"
#include "main_window_world.h"
#include "module/registers.h"
#include "profile/profile.h"
#include "window/profile_panel.h"

namespace tqm::testing {
namespace {

// Drives the main window's profile buttons in a simulated world, first for captions and layout in
// the normal and the extended view, then for a whole save. The save starts with a click, takes its
// path from the scripted file dialogs, reads the module on COM3 while virtual time advances, and
// is judged by parsing the written file. The dialogs, their answer and the open port must be in
// place before that click.
TEST(ProfileButtons, ThreeButtonsInsideTheWindowClearOfTheOthers) {
    MainWindowWorld w;
    w.show();
    ProfileButtons& b = w.window->profileButtons();
    const QList<QPushButton*> buttons{b.saveButton(), b.loadButton(), b.compareButton()};
    EXPECT_EQ(b.saveButton()->text(), "保存配置…");
    EXPECT_EQ(b.loadButton()->text(), "载入配置…");
    EXPECT_EQ(b.compareButton()->text(), "比较");
    for (bool extended : {false, true}) {
        w.window->setExtendedView(extended);
        const QList<QWidget*> all = w.window->findChildren<QWidget*>();
        for (QPushButton* button : buttons) {
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(w.window->formArea()->rect().contains(button->geometry()))
                << button->objectName().toStdString();
            // No other visible control of the window overlaps it.
            for (QWidget* other : all) {
                // Geometries are relative to the parent widget, so only direct children of
                // formArea() can be compared with the button.
                if (other == button || !other->isVisible() ||
                    other->parentWidget() != w.window->formArea())
                    continue;
                EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                    << button->objectName().toStdString() << " and "
                    << other->objectName().toStdString();
            }
        }
    }
}

TEST(ProfileButtons, SaveReadsTheModuleThroughTheWindow) {
    MainWindowWorld w;
    w.show();
    AnsweringFileDialogs files;
    w.window->setFileDialogs(files);
    QTemporaryDir dir;
    files.answer = dir.filePath("m3.json");
    w.openCom3();
    MainWindowWorld::click(w.window->profileButtons().saveButton());
    // The click merely starts the save. The module's answers need virtual time, so the file is
    // read after the panel stops being busy, with 10000 as the limit.
    w.sched.advanceUntil([&] { return !w.window->profileButtons().panel().busy(); }, 10000);
    EXPECT_EQ(files.titles, QStringList{"保存配置"});
    QFile f(files.answer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ProfileRead r = ReadProfile(f.readAll());
    ASSERT_TRUE(r.profile) << r.refusals.join('\n').toStdString();
    // Comparing with the model's own register ties the saved id to the module.
    EXPECT_EQ(r.profile->source["id"].toInt(), *w.module3.ReadRegister(reg::kRandomId, 0));
    EXPECT_EQ(r.profile->source["port"], "COM3");
}

}  // namespace
}  // namespace tqm::testing
