// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/mp3_info_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace voice {

namespace {

// Layer III bit rates in kbit/s by index, MPEG-1 and MPEG-2/2.5; 0 where there is none.
constexpr std::array<unsigned, 16> kMpeg1Rates = {0,   32,  40,  48,  56,  64,  80,  96,
                                                  112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<unsigned, 16> kMpeg2Rates = {0,  8,  16, 24,  32,  40,  48,  56,
                                                  64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::array<unsigned, 3> kMpeg1SampleRates = {44100, 48000, 32000};

constexpr std::uint32_t kFramesFlag = 0x1;
constexpr std::uint32_t kBytesFlag = 0x2;
constexpr std::size_t kLameTagBytes = 36;  // "LAME3.100" up to and with the tag's CRC

struct Header {
    bool mpeg1 = false;
    unsigned bitRate = 0;  // kbit/s
    unsigned sampleRate = 0;
    bool padded = false;
    bool mono = false;
};

bool parse(const unsigned char* bytes, Header& header) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return false;
    }
    const unsigned version = (bytes[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layer = (bytes[1] >> 1) & 3;    // 1 layer III
    const unsigned rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) {
        return false;
    }
    header.mpeg1 = version == 3;
    header.bitRate = (header.mpeg1 ? kMpeg1Rates : kMpeg2Rates).at(bytes[2] >> 4);
    header.sampleRate = kMpeg1SampleRates.at(rateIndex) / (version == 3 ? 1 : version == 2 ? 2 : 4);
    header.padded = ((bytes[2] >> 1) & 1) != 0;
    header.mono = (bytes[3] >> 6) == 3;
    return header.bitRate != 0;
}

std::size_t bytesOf(const Header& header) {
    const unsigned perSample = header.mpeg1 ? 144 : 72;
    return perSample * header.bitRate * 1000 / header.sampleRate + (header.padded ? 1 : 0);
}

// CRC-16 as LAME's tag has it (polynomial 0x8005, reflected, starting at 0).
std::uint16_t crc16(const unsigned char* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

void putBigEndian(std::string& frame, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        frame[at + static_cast<std::size_t>(i)] =
            static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
    }
}

}  // namespace

unsigned samplesPerFrame(const unsigned char* header) {
    Header parsed;
    return parse(header, parsed) ? (parsed.mpeg1 ? 1152 : 576) : 0;
}

std::size_t frameBytes(const unsigned char* header) {
    Header parsed;
    return parse(header, parsed) ? bytesOf(parsed) : 0;
}

std::string infoFrame(const unsigned char* audioHeader, const Mp3Extent& extent) {
    Header header;
    if (!parse(audioHeader, header)) {
        return {};
    }
    // No CRC and no padding slot: the frame is read the same whichever frame it was made from.
    header.padded = false;
    std::string frame(bytesOf(header), '\0');
    frame[0] = static_cast<char>(audioHeader[0]);
    frame[1] = static_cast<char>(audioHeader[1] | 0x01);
    frame[2] = static_cast<char>(audioHeader[2] & ~0x02);
    frame[3] = static_cast<char>(audioHeader[3]);
    // The side information of a frame that holds no audio is all zero.
    const std::size_t sideInfo = header.mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    std::size_t at = 4 + sideInfo;
    const bool knownBytes = extent.bytes != 0;
    if (at + 12 + (knownBytes ? 4 : 0) + kLameTagBytes > frame.size()) {
        return {};
    }
    frame.replace(at, 4, "Info");
    at += 4;
    putBigEndian(frame, at, kFramesFlag | (knownBytes ? kBytesFlag : 0), 4);
    at += 4;
    putBigEndian(frame, at, extent.frames, 4);
    at += 4;
    if (knownBytes) {
        putBigEndian(frame, at, extent.bytes, 4);
        at += 4;
    }
    // LAME's tag; what it leaves at zero is not known here (peak, replay gain, the music's CRC).
    const std::size_t tag = at;
    frame.replace(tag, 9, "LAME3.100");
    frame[tag + 9] = 0x01;  // tag revision 0, constant bit rate
    frame[tag + 20] = static_cast<char>(std::min(header.bitRate, 255U));
    const unsigned delay = std::min(extent.encoderDelay, 0xFFFU);
    const unsigned padding = std::min(extent.padding, 0xFFFU);
    putBigEndian(frame, tag + 21, (delay << 12) | padding, 3);
    putBigEndian(frame, tag + 28, extent.bytes, 4);
    const std::size_t crcAt = tag + kLameTagBytes - 2;
    putBigEndian(frame, crcAt, crc16(reinterpret_cast<const unsigned char*>(frame.data()), crcAt),
                 2);
    return frame;
}

}  // namespace voice
