/*
 * Reads the fixed 20-byte IPv4 header that follows a 14-byte Ethernet header into one object,
 * hence the 34-byte minimum; option bytes past it are not read.
 */
#include "decoding/ip.h"

#include "decoding/net_convert.h"

namespace decoding {

namespace {

std::string dotted(ByteView frame, std::size_t first)
{
    return std::to_string(frame[first]) + '.' + std::to_string(frame[first + 1]) + '.'
           + std::to_string(frame[first + 2]) + '.' + std::to_string(frame[first + 3]);
}

const char *protocolName(int protocol)
{
    switch (protocol) {
    case 1:
        return "ICMP";
    case 6:
        return "TCP";
    case 17:
        return "UDP";
    default:
        return "UNKNOWN";
    }
}

} // namespace

void clsIP::Decode(ByteView frame)
{
    if (frame.size() < 34)
        return;
    version_ = frame[14] >> 4;
    // IHL counts 32-bit words: a first byte of 0x45 gives version 4 and 5, a 20-byte header.
    headerLength_ = frame[14] & 0x0F;
    totalLength_ = BytesToInteger(frame[16], frame[17]);
    identification_ = BytesToInteger(frame[18], frame[19]);
    // The mask drops the three flag bits, so 0x4000 (don't fragment alone) gives offset 0.
    fragmentOffset_ = static_cast<std::int16_t>(BytesToInteger(frame[20], frame[21]) & 0x1FFF);
    ttl_ = frame[22];
    protocol_ = frame[23];
    protocolName_ = protocolName(protocol_);
    checksum_ = toUpperHex(static_cast<std::uint16_t>(BytesToInteger(frame[24], frame[25])));
    source_ = dotted(frame, 26);
    destination_ = dotted(frame, 30);
}

} // namespace decoding
