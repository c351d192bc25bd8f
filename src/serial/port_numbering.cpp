/*
 * Sorts system device paths, numbers them around the explicit entries, and parses COMn keys.
 * OrderSystemPorts compares the keys KeyOf builds from each file name. AssignPortNumbers then
 * takes devices in the order given, so the sort decides which one gets the lowest free number.
 */
#include "serial/port_numbering.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>

namespace tqm {

namespace {

struct SortKey {
    int group;
    QString stem;
    qulonglong number;
    bool hasNumber;
    QString whole;
};

SortKey KeyOf(const QString& device) {
    const QString name = QFileInfo(device).fileName();
    int group = 1;
    if (name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")))
        group = 0;
    else if (name.startsWith(QLatin1String("ttyS")))
        group = 2;
    // The lazy stem leaves the whole digit run to the second group: ttyUSB10 gives ttyUSB and 10,
    // where a greedy one would leave just 0.
    static const QRegularExpression trailingDigits(QStringLiteral("^(.*?)(\\d+)$"));
    const auto m = trailingDigits.match(name);
    if (m.hasMatch()) {
        bool ok = false;
        const qulonglong n = m.captured(2).toULongLong(&ok);
        if (ok)
            return {group, m.captured(1), n, true, device};
    }
    // Also reached when the digits overflow qulonglong: the full name then sorts as text.
    return {group, name, 0, false, device};
}

}  // namespace

QStringList OrderSystemPorts(QStringList devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const QString& a, const QString& b) {
        const SortKey ka = KeyOf(a);
        const SortKey kb = KeyOf(b);
        // The full path comes last, to separate equal names in different directories.
        return std::tie(ka.group, ka.stem, ka.hasNumber, ka.number, ka.whole) <
               std::tie(kb.group, kb.stem, kb.hasNumber, kb.number, kb.whole);
    });
    devices.removeDuplicates();
    return devices;
}

QMap<int, QString> AssignPortNumbers(const QMap<int, QString>& explicitPorts,
                                     const QStringList& orderedSystemPorts) {
    QMap<int, QString> map;
    for (auto it = explicitPorts.cbegin(); it != explicitPorts.cend(); ++it) {
        if (it.key() >= 1 && !it.value().isEmpty())
            map.insert(it.key(), it.value());
    }
    const QStringList named = map.values();
    int next = 1;
    for (const QString& device : orderedSystemPorts) {
        if (named.contains(device))
            continue;
        // Explicit entries at 1 and 3 send the system devices to 2, 4, 5.
        while (map.contains(next))
            ++next;
        map.insert(next, device);
    }
    return map;
}

int PortNumberOfKey(const QString& key) {
    // "COMn", n 1 ... 999999 in ASCII digits without a leading zero, any case. Worked out by
    // hand: a pattern compiled for it was a tenth of tqm8lk-cli's start.
    const QString k = key.trimmed();
    constexpr int kMaxDigits = 6;
    // The length test comes first, so that at(3) exists; the six-digit limit keeps n within int.
    if (k.size() < 4 || k.size() > 3 + kMaxDigits ||
        k.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) != 0 ||
        k.at(3) == QLatin1Char('0'))
        return 0;
    int n = 0;
    for (qsizetype i = 3; i < k.size(); ++i) {
        const char16_t c = k.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

}  // namespace tqm
