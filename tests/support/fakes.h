#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"

namespace tqm::testing {

// Answers every message box with OK at once and remembers it.
class RecordingDialogs : public Dialogs {
  public:
    struct Shown {
        Icon icon;
        QString text;
        QString title;
    };
    void Show(Icon icon, const QString& text, const QString& title) override {
        shown.push_back({icon, text, title});
        if (onShow)
            onShow(shown.back());
    }
    QStringList texts() const {
        QStringList t;
        for (const auto& s : shown)
            t << s.text;
        return t;
    }
    std::vector<Shown> shown;
    // Runs while the box is "open", e.g. to check what the monitor holds at that moment.
    std::function<void(const Shown&)> onShow;
};

// Answers every save dialog with a fixed path (empty: cancelled), every open dialog with another,
// and remembers what each asked.
class AnsweringFileDialogs : public FileDialogs {
  public:
    QString SaveFileName(const QString& title, const QString&, const QString& filter) override {
        titles << title;
        filters << filter;
        return answer;
    }
    QString OpenFileName(const QString& title, const QString&, const QString& filter) override {
        titles << title;
        filters << filter;
        return openAnswer;
    }
    QString answer;
    QString openAnswer;
    QStringList titles;
    QStringList filters;
};

// Settings kept in memory, keyed "section/key".
class MemorySettings : public SettingsStore {
  public:
    QString GetSetting(const QString& section, const QString& key,
                       const QString& deflt) const override {
        return values.value(section + "/" + key, deflt);
    }
    void SaveSetting(const QString& section, const QString& key, const QString& value) override {
        values[section + "/" + key] = value;
    }
    void DeleteSetting(const QString& section, const QString& key) override {
        values.remove(section + "/" + key);
    }
    QMap<QString, QString> values;
};

}  // namespace tqm::testing
