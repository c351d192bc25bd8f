/*
 * Translates between baud rates and baud codes through one table shared by the whole process. Each
 * look-up fills the table first if needed, so callers need no set-up call.
 */
#include "serial/baud_table.h"

namespace tqm {

namespace {

bool g_tablesFilled = false;
std::array<BaudEntry, kBaudTableSize> g_baudTable;

// The table must be usable by a look-up that comes before any serial object was made.
void EnsureFilled() {
    if (!g_tablesFilled)
        InitPCommTables();
}

}  // namespace

void InitPCommTables() {
    if (g_tablesFilled)
        return;
    // The position becomes the code, so "9600" has code 12; inserting or moving a rate would
    // change the codes after it.
    static const char* const kRates[kBaudTableSize] = {
        "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
        "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600",
    };
    for (int i = 0; i < kBaudTableSize; ++i)
        g_baudTable[static_cast<std::size_t>(i)] = {QString::fromLatin1(kRates[i]),
                                                    static_cast<std::int16_t>(i)};
    g_tablesFilled = true;
}

const std::array<BaudEntry, kBaudTableSize>& BaudTable() {
    EnsureFilled();
    return g_baudTable;
}

std::int32_t GetBaudCode(std::int32_t rate) {
    EnsureFilled();
    for (const auto& e : g_baudTable) {
        if (e.text.toInt() == rate)
            return e.code;
    }
    // Not 0, which is the code of 50 baud; cComm::OpenComm turns -1 into UnknownBaud.
    return -1;
}

std::int32_t BaudRateOfCode(int code) {
    EnsureFilled();
    for (const auto& e : g_baudTable) {
        if (e.code == code)
            return e.text.toInt();
    }
    return 0;
}

}  // namespace tqm
