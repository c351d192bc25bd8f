/*
 * Gives the text to ReadProfile and checks the result in stages: profile or refusals, each
 * setting, then a round trip through ProfileText. It returns at the first failure, with up to 400
 * bytes of the input for reference.
 */
#include "tests/fuzz/harness/profile_text_harness.h"

#include <set>

#include "profile/profile.h"

namespace tqm::fuzz {

std::string RunProfileText(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ProfileRead r = ReadProfile(text);
    const std::string input = "input: " + text.left(400).toStdString();
    // The two sides are equal in just the two bad cases, both present or both absent.
    if (r.profile.has_value() == !r.refusals.isEmpty())
        return (r.profile ? "a profile and refusals\n" : "neither a profile nor a refusal\n") +
               input;
    for (const QString& why : r.refusals) {
        if (why.trimmed().isEmpty())
            return "an empty refusal\n" + input;
    }
    if (!r.profile)
        return std::string();
    std::set<const RegisterInfo*> seen;
    for (const ProfileSetting& s : r.profile->settings) {
        if (s.reg == nullptr || !s.reg->IsValue())
            return "a setting that is no value\n" + input;
        // Tenths are signed in the register.
        const std::int32_t v = s.reg->conversion == Conversion::Tenths
                                   ? std::int32_t(static_cast<std::int16_t>(s.value))
                                   : std::int32_t(s.value);
        // The bits 0xFFFB are tested as -5 for a Tenths register and as 65531 for any other.
        if (!s.reg->Accepts(v))
            return "a setting the module would refuse\n" + input;
        // Registers are told apart by the address of their RegisterInfo, not by name or number.
        if (!seen.insert(s.reg).second)
            return std::string("a register twice: ") + s.reg->name + "\n" + input;
    }
    const ProfileRead again = ReadProfile(ProfileText(*r.profile));
    if (!again.profile || again.profile->settings != r.profile->settings)
        return "written out, it reads back otherwise: " +
               again.refusals.join(QLatin1Char('\n')).toStdString() + "\n" + input;
    return std::string();
}

}  // namespace tqm::fuzz
