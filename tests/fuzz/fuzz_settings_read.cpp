// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one key from a settings file of any content: no crash, and the value comes from the
// file or is the default.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "property_check.h"
#include "scratch_folder.h"
#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string content = input.ConsumeRemainingBytesAsString();

    static const std::string file = fuzz::scratchFolder() + "/setings.ini";
    fuzz::check(fuzz::writeFile(file, content), "the fuzzed file can be written");
    // A default no file can hold: a value never has a line break.
    const std::string missing = "\n";
    const std::string value = settings::readProfileString(file, section, key, missing);

    fuzz::check(value == missing || content.find(value) != std::string::npos,
                "a value read is part of the file");
    fuzz::check(value == missing || value.find('\n') == std::string::npos,
                "a value holds no line feed");
    fuzz::check(settings::readProfileString(file, section, key, missing) == value,
                "reading again reads the same");
    return 0;
}
