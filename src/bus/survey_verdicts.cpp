/*
 * Judges what a bus survey read and turns it into a report with a verdict per address.
 * ClassifySetting takes one line setting at a time, first measuring noise over the whole line and
 * then judging each address. Classify compares the settings with each other, folds a line seen
 * twice into the setting its modules name, collects the quiet and noisy settings, drops rows
 * listed better elsewhere and sorts what remains by address.
 */
#include "bus/survey_verdicts.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

namespace tqm {

namespace {

// None unless all three registers were read: the start is a default LineSettings, and a default
// must not pass for something the module said.
std::optional<LineSettings> ModuleLine(const AddressEvidence& e) {
    if (!e.baudPosition || !e.stopRegister || !e.parityRegister)
        return std::nullopt;
    return LineAfterWrite(LineSettings{}, e.baudPosition, e.parityRegister, e.stopRegister);
}

QString Failed(const AddressEvidence& e) {
    // Counts of zero are left out: 3 CRC errors and 1 timeout in 4 reads give "4 reads: 3 failed
    // the CRC, 1 had no answer".
    QStringList parts;
    if (e.crcErrors > 0)
        parts << QStringLiteral("%1 failed the CRC").arg(e.crcErrors);
    if (e.unexpected > 0)
        parts << QStringLiteral("%1 answered something else").arg(e.unexpected);
    if (e.timeouts > 0)
        parts << QStringLiteral("%1 had no answer").arg(e.timeouts);
    return QStringLiteral("%1 reads: %2").arg(e.reads).arg(parts.join(QStringLiteral(", ")));
}

QString IdList(const std::set<std::uint16_t>& ids) {
    QStringList s;
    for (const std::uint16_t id : ids)
        s << QString::number(id);
    return s.join(QStringLiteral(", "));
}

struct SettingRows {
    std::vector<StationReport> rows;
    bool noisy = false;
};

SettingRows ClassifySetting(const BusSurvey& survey, std::size_t setting) {
    SettingRows out;
    const LineSettings& line = survey.answering()[setting];
    int failing = 0;
    int sporadic = 0;
    // A pass of its own, because the verdicts below depend on noisy, which is known only after the
    // whole setting has been counted.
    for (const auto& [key, e] : survey.evidence()) {
        if (key.first != setting)
            continue;
        const std::set<std::uint16_t> ids(e.ids.begin(), e.ids.end());
        // Differing IDs already explain the failures at their address, so it does not count
        // towards noise.
        if (e.failures() == 0 || ids.size() > 1)
            continue;
        ++failing;
        // Answers that come and go at a failing address point to the line, and one such address is
        // enough to make it noisy.
        if (e.good > 0 || e.timeouts > 0)
            ++sporadic;
    }
    const int swept = survey.sweptAt(setting);
    // With 32 addresses swept, 8 failing ones are not yet noise (32 > 32 is false) and 9 are (36 >
    // 32). With 4 swept, 2 failing ones exceed the quarter but not the minimum of more than two.
    out.noisy = sporadic > 0 || (failing > 2 && failing * 4 > swept);
    for (const auto& [key, e] : survey.evidence()) {
        // An address that was only silent gets no row.
        if (key.first != setting || (e.good == 0 && e.failures() == 0))
            continue;
        StationReport r;
        r.address = key.second;
        r.line = line;
        r.reads = e;
        r.moduleLine = ModuleLine(e);
        r.sensorType = e.sensorType;
        r.temperatureTenths = e.temperatureTenths;
        const std::set<std::uint16_t> ids(e.ids.begin(), e.ids.end());
        if (ids.size() == 1)
            r.id = *ids.begin();
        const int others = std::max(swept - 1, 0);
        // Tested first, so differing IDs decide the verdict even on a noisy line.
        if (ids.size() > 1) {
            r.verdict = Verdict::SharedAddress;
            r.evidence = QStringLiteral("IDs %1 answered at this address").arg(IdList(ids));
        } else if (e.failures() == 0) {
            r.verdict = Verdict::Module;
            r.evidence = e.timeouts == 0 ? QStringLiteral("%1 reads, all valid").arg(e.reads)
                                         : QStringLiteral("%1 reads: %2 valid, %3 had no answer")
                                               .arg(e.reads)
                                               .arg(e.good)
                                               .arg(e.timeouts);
        } else if (e.good > 0) {
            r.verdict = Verdict::Module;
            r.evidence = Failed(e) + QStringLiteral(", the rest valid; the line is noisy");
        } else if (!out.noisy) {
            // Neither a good answer nor a timeout was seen here, or the first pass would have
            // counted the address as sporadic and set noisy.
            r.verdict = Verdict::SharedAddress;
            r.evidence =
                Failed(e) + QStringLiteral(" while the %1 other addresses read clean").arg(others);
        } else {
            r.verdict = Verdict::NoisyLine;
            r.evidence = Failed(e) +
                         QStringLiteral("; failures at %1 of %2 addresses").arg(failing).arg(swept);
        }
        out.rows.push_back(std::move(r));
    }
    return out;
}

// The modules a setting found, by address and ID: two settings with the same nonempty set see
// one line twice.
std::set<std::pair<std::uint8_t, std::uint16_t>> Signature(const SettingRows& s) {
    std::set<std::pair<std::uint8_t, std::uint16_t>> sig;
    for (const StationReport& r : s.rows) {
        if (r.verdict == Verdict::Module && r.id)
            sig.insert({r.address, *r.id});
    }
    return sig;
}

bool NamesItsOwnSettings(const SettingRows& s) {
    return std::any_of(s.rows.begin(), s.rows.end(), [](const StationReport& r) {
        return r.moduleLine && *r.moduleLine == r.line;
    });
}

}  // namespace

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Module:
            return "module";
        case Verdict::SharedAddress:
            return "shared address";
        case Verdict::NoisyLine:
            return "noisy line";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // of a verdict added without a name.
    return "?";
}

QString QuietSettingText(const QuietSetting& quiet) {
    return QStringLiteral(
               "something answered at %1 but no address did: the modules may need more time "
               "(try --turnaround %2)")
        .arg(SettingsText(quiet.line))
        .arg(quiet.tryTurnaroundMs);
}

SurveyReport Classify(const BusSurvey& survey) {
    std::vector<SettingRows> settings;
    for (std::size_t s = 0; s < survey.answering().size(); ++s)
        settings.push_back(ClassifySetting(survey, s));
    // A setting whose modules all name another setting that answered as their own is that line
    // seen twice: what it found is listed at the other one, where that has nothing at the address.
    std::vector<bool> keep(settings.size(), true);
    const std::vector<LineSettings>& lines = survey.answering();
    for (std::size_t a = 0; a < settings.size(); ++a) {
        // Without an identified module there is nothing to fold, and one row naming this very
        // setting is enough to keep it as a line of its own.
        if (Signature(settings[a]).empty() || NamesItsOwnSettings(settings[a]))
            continue;
        std::optional<std::size_t> named;
        bool one = true;
        for (const StationReport& r : settings[a].rows) {
            if (r.verdict != Verdict::Module || !r.moduleLine)
                continue;
            const auto it = std::find(lines.begin(), lines.end(), *r.moduleLine);
            const auto b = static_cast<std::size_t>(it - lines.begin());
            // The end test has to come first, as b is then past the end of keep. A setting already
            // folded away is refused as well: rows moved there would never reach the report.
            if (it == lines.end() || !keep[b] || (named && *named != b))
                one = false;
            named = b;
        }
        if (!one || !named)
            continue;
        // From here the setting's noisy flag and its remaining rows stay out of the report.
        keep[a] = false;
        std::vector<StationReport>& target = settings[*named].rows;
        for (StationReport& r : settings[a].rows) {
            const bool there = std::any_of(target.begin(), target.end(),
                                           [&r](const auto& t) { return t.address == r.address; });
            if (!there) {
                // Rewritten before the move, so that the row counts as being in its own place when
                // duplicates are dropped below.
                r.line = lines[*named];
                target.push_back(std::move(r));
            }
        }
    }
    SurveyReport report;
    const int addresses = survey.addressCount();
    for (std::size_t s = 0; s < settings.size(); ++s) {
        // A sweep still under way may yet find a module, so only a complete one counts as quiet;
        // the test for more than 0 addresses keeps 0 == 0 from passing.
        if (settings[s].rows.empty() && addresses > 0 && survey.sweptAt(s) == addresses) {
            // Twice what the probes showed, in steps of 50 ms, and at least 200 ms: the common
            // range of modules' turnarounds ends at 150 ms.
            const std::uint64_t learned = survey.LearnedTurnaroundUs(s).value_or(0);
            // Rounded up to the step: 130000 us learned gives 260, then 309 / 50 * 50 = 300 ms.
            // With nothing learned the result is 200.
            std::uint64_t ms = std::max<std::uint64_t>(200, (2 * learned / 1000 + 49) / 50 * 50);
            // A ceiling of 250 ms cuts 300 to 250, while a ceiling under 200 still leaves 200.
            ms = std::min<std::uint64_t>(ms,
                                         std::max<std::uint32_t>(survey.options().ceilingMs, 200));
            report.quiet.push_back(QuietSetting{survey.answering()[s], survey.SweepTimeoutMs(s),
                                                static_cast<std::uint32_t>(ms)});
        }
        if (!keep[s])
            continue;
        if (settings[s].noisy)
            report.noisy.push_back(survey.answering()[s]);
        for (StationReport& r : settings[s].rows)
            report.stations.push_back(std::move(r));
    }
    // One module reached at two settings among others (a receiver lenient about stop bits):
    // kept where its registers say it is.
    std::vector<StationReport> rows;
    // Rows are copied, not moved, because later comparisons still look at the entries already
    // passed. A row whose registers name its own line is never dropped, so one copy of the module
    // remains.
    for (const StationReport& r : report.stations) {
        const bool elsewhere =
            r.verdict == Verdict::Module && r.id && (!r.moduleLine || *r.moduleLine != r.line) &&
            std::any_of(
                report.stations.begin(), report.stations.end(), [&r](const StationReport& o) {
                    return &o != &r && o.verdict == Verdict::Module && o.address == r.address &&
                           o.id == r.id && o.moduleLine && *o.moduleLine == o.line;
                });
        if (!elsewhere)
            rows.push_back(r);
    }
    // Stable, so rows with the same address stay in the order of the survey's answering settings.
    std::stable_sort(rows.begin(), rows.end(), [](const StationReport& a, const StationReport& b) {
        return a.address < b.address;
    });
    report.stations = std::move(rows);
    return report;
}

}  // namespace tqm
