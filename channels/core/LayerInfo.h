// What a layer type says of itself, once, beside its class: the programs that
// build stacks read it instead of knowing the layers by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <typeinfo>

namespace wirelab {

// What a stack carries when a layer of this type is its uppermost data layer.
enum class tDataKind : std::uint8_t {
    Bytes,    // a byte stream: the layer has no messages of its own
    Packets,  // whole messages of any length up to largestMessage
    Lecom,    // one LECOM record (tLecomMsg) per message
    Sms,      // one tSmsMsg per message; with wholeLengthKey ON a head and text of any length
};

struct tLayerInfo {
    std::string_view typeName;  // "PRT": the name the registry and NAM= know it by
    // The exact class described: a class derived from it is described by none
    // unless it describes itself (TChnVirt::Info).
    const std::type_info* type = nullptr;
    tDataKind data = tDataKind::Bytes;
    // The longest message one receive delivers (the 16-bit length of ChReceive,
    // or the record); 0 for a byte stream.
    std::size_t largestMessage = 0;
    // Records: the size of each, whatever length ChReceive reports; 0 for
    // messages of the length it reports.
    std::size_t recordSize = 0;
    // The key that, set ON, makes each record a message of the length the
    // layer reports ("LNG"); "" for none.
    std::string_view wholeLengthKey = {};
};

}  // namespace wirelab
