#include "channels/sms/SmsLongMsg.h"

#include <algorithm>

#include "channels/sms/SmsText.h"

namespace wirelab {
namespace {

// The body units of the whole text; Auto is resolved on the way.
tSmsError BodyOf(const std::string& text, tSmsCoding& coding, std::vector<std::uint8_t>& units) {
    switch (coding) {
        case tSmsCoding::Auto: {
            const tSmsError e = GsmSeptetsOf(text, units);
            if (e.Fault != tSmsFault::NotInGsmAlphabet) {
                coding = tSmsCoding::Gsm7;
                return e;
            }
            units.clear();
            coding = tSmsCoding::Ucs2;
            return Ucs2OctetsOf(text, units);
        }
        case tSmsCoding::Gsm7:
            return GsmSeptetsOf(text, units);
        case tSmsCoding::Ucs2:
            return Ucs2OctetsOf(text, units);
        case tSmsCoding::Data8:
            units.assign(text.begin(), text.end());
            return {};
    }
    return {};
}

// A part may not end between an escape and its code, nor between the halves
// of a surrogate pair: such a cut moves back before the pair.
std::size_t CutBefore(const std::vector<std::uint8_t>& units, tSmsCoding coding, std::size_t end) {
    if (end >= units.size()) return units.size();
    if (coding == tSmsCoding::Gsm7 && units[end - 1] == kGsmEscape) return end - 1;
    if (coding == tSmsCoding::Ucs2 && (units[end - 2] & 0xFC) == 0xD8) return end - 2;
    return end;
}

std::vector<std::vector<std::uint8_t>> Bodies(const std::vector<std::uint8_t>& units,
                                              tSmsCoding coding, const tSmsConcat& set) {
    if (units.size() <= SmsBodyCapacity(coding, {})) return {units};
    const std::size_t capacity = SmsBodyCapacity(coding, set);
    std::vector<std::vector<std::uint8_t>> bodies;
    for (std::size_t pos = 0; pos < units.size();) {
        const std::size_t end = CutBefore(units, coding, pos + capacity);
        bodies.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(pos),
                            units.begin() + static_cast<std::ptrdiff_t>(end));
        pos = end;
    }
    return bodies;
}

tSmsPart PartOf(const tSmsLongMsg& msg, tSmsCoding coding) {
    tSmsPart part;
    part.Type = msg.Type;
    part.MsgRef = msg.MsgRef;
    part.Address = msg.Address;
    part.PID = msg.PID;
    part.DCS = DcsOf(coding, msg.Class);
    part.VPFormat = msg.VPFormat;
    part.VPMinutes = msg.VPMinutes;
    part.VPDays = msg.VPDays;
    part.TimeStamp = msg.TimeStamp;
    part.TimeZone = msg.TimeZone;
    return part;
}

bool SameBodyCoding(const tSmsDcs& a, const tSmsDcs& b) {
    return a.Coding == b.Coding && a.Compressed == b.Compressed;
}

void AppendText(tSmsLongMsg& msg, const tSmsDcs& dcs, const std::vector<std::uint8_t>& body) {
    if (dcs.Compressed || dcs.Coding == tSmsCoding::Data8) {
        msg.Text.append(body.begin(), body.end());
    } else if (dcs.Coding == tSmsCoding::Ucs2) {
        const tSmsError e = Utf8OfUcs2(body, msg.Text);
        if (msg.TextFault.Ok()) msg.TextFault = e;
    } else {
        msg.Text += Utf8OfGsmSeptets(body);
    }
}

}  // namespace

tSmsError SplitSms(const tSmsLongMsg& msg, std::vector<tSmsPart>& parts) {
    parts.clear();
    tSmsCoding coding = msg.Coding;
    std::vector<std::uint8_t> units;
    if (tSmsError e = BodyOf(msg.Text, coding, units); !e.Ok()) return e;
    const tSmsConcat set{msg.Reference, msg.WideReference, 1, 1};
    std::vector<std::vector<std::uint8_t>> bodies = Bodies(units, coding, set);
    if (bodies.size() > kSmsMaxParts) return {tSmsFault::TooManyParts, bodies.size(), 0};
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        tSmsPart& part = parts.emplace_back(PartOf(msg, coding));
        if (bodies.size() > 1)
            part.UserData.Concat = {msg.Reference, msg.WideReference,
                                    static_cast<std::uint8_t>(bodies.size()),
                                    static_cast<std::uint8_t>(k + 1)};
        part.UserData.Body = std::move(bodies[k]);
    }
    return {};
}

tSmsError EncodeSms(const tSmsLongMsg& msg, std::vector<std::string>& pdus) {
    pdus.clear();
    std::vector<tSmsPart> parts;
    if (tSmsError e = SplitSms(msg, parts); !e.Ok()) return e;
    for (const tSmsPart& part : parts) {
        if (tSmsError e = EncodeSmsPart(part, pdus.emplace_back()); !e.Ok()) {
            pdus.clear();
            return e;
        }
    }
    return {};
}

tSmsLongMsg JoinSmsParts(std::span<const std::optional<tSmsPart>> parts) {
    const auto first = std::find_if(parts.begin(), parts.end(),
                                    [](const std::optional<tSmsPart>& p) { return p.has_value(); });
    tSmsLongMsg msg;
    if (first == parts.end()) return msg;
    const tSmsPart& head = **first;
    const tSmsDcs dcs = ReadDcs(head.DCS);
    msg.Type = head.Type;
    msg.Address = head.Address;
    // Compressed octets are no text of their coding: they come as data.
    msg.Coding = dcs.Compressed ? tSmsCoding::Data8 : dcs.Coding;
    if (dcs.Compressed) msg.TextFault = {tSmsFault::Compressed, 0, 0};
    if (msg.TextFault.Ok()) msg.TextFault = head.StampFault;
    msg.Class = dcs.Class;
    msg.PID = head.PID;
    msg.MsgRef = head.MsgRef;
    msg.VPFormat = head.VPFormat;
    msg.VPMinutes = head.VPMinutes;
    msg.VPDays = head.VPDays;
    msg.TimeStamp = head.TimeStamp;
    msg.TimeZone = head.TimeZone;
    msg.Reference = head.UserData.Concat.Reference;
    msg.WideReference = head.UserData.Concat.WideReference;
    msg.Parts = static_cast<std::uint8_t>(parts.size());

    std::vector<std::uint8_t> run;
    tSmsDcs runDcs = dcs;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k]) {
            AppendText(msg, runDcs, run);
            run.clear();
            msg.Missing.push_back(static_cast<std::uint8_t>(k + 1));
            continue;
        }
        const tSmsDcs partDcs = ReadDcs(parts[k]->DCS);
        if (!SameBodyCoding(partDcs, runDcs)) {
            AppendText(msg, runDcs, run);
            run.clear();
            runDcs = partDcs;
        }
        run.insert(run.end(), parts[k]->UserData.Body.begin(), parts[k]->UserData.Body.end());
    }
    AppendText(msg, runDcs, run);
    return msg;
}

}  // namespace wirelab
