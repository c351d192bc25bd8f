// Command texts and hex text from arbitrary bytes: parsing must never crash, and whatever
// parses must render back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rtu/frame_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const auto bytes = tqm::GetByteArrForHexString(text, " ");
    if (bytes) {
        const QString back = tqm::GetHEXString(*bytes);
        const auto again = tqm::GetByteArrForHexString(back, " ");
        if (!bytes->empty() && (!again || *again != *bytes))
            std::abort();
    }
    const auto frame = tqm::MakeFrame(text);
    if (frame && !tqm::CheckCRC(*frame, static_cast<std::int16_t>(frame->size())) &&
        frame->size() >= 3 && frame->size() < 32000)
        std::abort();
    (void)tqm::HexByte(text);
    (void)tqm::initArr_Long(text);
    return 0;
}
