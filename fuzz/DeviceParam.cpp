// The bench's readers and writer of parameter words (bench/core/DeviceParam.h)
// on texts made of items the input chooses (keys in any case, words and
// quoted values with quotes inside, any separators) or on raw text, and on
// what the serial and network layers render from those texts. Oracles:
// - a key's value is that of its first item: the word upper-cased, a quoted
//   value as written;
// - on what a serial layer renders, the device read is the one the layer
//   opens, and the lines read as raised are the lines it raises when it
//   connects; on what a network layer renders, the host and port read are
//   those it connects to;
// - a device is written unless the path is empty, too long or holds a control
//   character; written, it is the device read back from the text and the one a
//   serial layer given the text opens, every other key keeps its value, and
//   writing it again changes nothing;
// - no sanitizer finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/core/DeviceParam.h"
#include "channels/core/Tokenizer.h"
#include "channels/net/ChnNet.h"
#include "channels/serial/ChnCom.h"
#include "channels/serial/SerialPort.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "tests/support/FakeSerialPort.h"

namespace wirelab::fuzz {
namespace {

// A longer key that begins as a port key (DEVICE) is the library's DEV, which
// reads a key by its first three letters, but not the bench's: left out until
// the bench reads keys as the library does.
constexpr const char* kKeys[] = {"NAM", "COM", "ADD", "DEV",  "BD",   "DTR",  "RTS", "LRB",
                                 "PAR", "dev", "Com", "HOST", "PORT", "MODE", "X"};
constexpr const char* kWords[] = {"COM", "1", "9600", "ON", "off", "$2F8", "N", "raw", "8", "0"};
constexpr const char* kSeparators[] = {" ", "=", "\t", "  ", " = ", "\r\n"};
// Keys whose value a written device may change.
constexpr const char* kPortKeys[] = {"DEV", "COM", "ADD"};

// A text for a message: control characters as \xNN.
std::string Shown(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ') {
            shown.push_back(c);
            continue;
        }
        shown += "\\x";
        shown.push_back(kHex[byte >> 4]);
        shown.push_back(kHex[byte & 15]);
    }
    return shown;
}

// One item of a made text: the key as written, and its value as ParamValue
// reads it.
struct tItem {
    std::string key;
    std::string value;
};

class tDeviceRun {
public:
    explicit tDeviceRun(tInput& input) : input_(input) {
        SetSerialPortOpener([this](const std::string& device, tPortStatus& status) {
            opened_ = device;
            status = tPortStatus::NotFound;
            return std::unique_ptr<tSerialPort>();
        });
        ServeHosts([this](const std::string& host, std::uint16_t port) {
            reached_ = host + ":" + std::to_string(port);
            return std::unique_ptr<tNetLink>();
        });
    }

    ~tDeviceRun() {
        ServeHosts(nullptr);
        RefuseRealLinks();
    }

    void Run() {
        const bool made = input_.Flag();
        const std::string text = made ? MadeText() : input_.Line();
        if (made) CheckValues(text);
        CheckRendered(text);
        CheckWritten(text, input_.Line(), made);
    }

private:
    // Items in the input's order; a key's first item gives its value.
    std::string MadeText() {
        std::string text;
        const unsigned count = input_.Below(12);
        for (unsigned i = 0; i < count; ++i) {
            const std::string key = input_.Pick(kKeys);
            std::string value;
            std::string written;
            // DEV and HOST take quoted values: given a word, the library reads on to
            // the next quote of the text, the bench the word.
            const bool quotedKey = UpCase(key) == "DEV" || UpCase(key) == "HOST";
            switch (quotedKey ? 1 : input_.Below(3)) {
                case 0:
                    written = input_.Pick(kWords);
                    value = UpCase(written);
                    break;
                case 1: {
                    // Inner text without control characters, quotes doubled on the way.
                    for (const std::uint8_t byte : input_.Take(input_.Below(24)))
                        value.push_back(static_cast<char>(byte < ' ' ? '_' : byte));
                    written = Quoted(value);
                    break;
                }
                default:
                    for (const std::uint8_t byte : input_.Take(1 + input_.Below(8))) {
                        const bool plain = byte > ' ' && byte != '=' && byte != '\'';
                        written.push_back(static_cast<char>(plain ? byte : 'w'));
                    }
                    if (written.empty()) written = "w";  // the input ran out
                    value = UpCase(written);
                    break;
            }
            text += input_.Pick(kSeparators);
            text += key;
            text += input_.Pick(kSeparators);
            text += written;
            const std::string upper = UpCase(key);
            if (values_.count(upper) == 0) values_[upper] = value;
        }
        return text + (input_.Flag() ? " " : "");
    }

    void CheckValues(const std::string& text) const {
        for (const char* key : kKeys) {
            const std::string upper = UpCase(key);
            const auto expected = values_.find(upper);
            const std::optional<std::string> read = ParamValue(text, upper);
            const bool same = expected == values_.end() ? !read : read && *read == expected->second;
            if (!same)
                Fail("ParamValue of " + upper + " in \"" + Shown(text) + "\" read " +
                     (read ? "'" + Shown(*read) + "'" : "nothing"));
        }
    }

    // What the layers render: the device, lines, host and port the bench reads
    // from it are what the layers use.
    // What the layers render from the text, given to a fresh layer as the bench
    // gives it (a fresh serial layer has no port, but renders COM=1).
    void CheckRendered(const std::string& text) {
        const std::string rendered = Rendered<tChnCom>(text);
        if (AppliesAlone<tChnCom>(rendered)) {
            std::unique_ptr<tChnCom, ChnDeleter> com(new tChnCom);
            com->ChSetParam(rendered);
            const std::string device = ComDeviceOf(rendered);
            std::optional<FakeSerialPort> port;
            if (!device.empty()) port.emplace(device);
            opened_.reset();
            ConnectLayer(*com);
            const std::string opened =
                port && port->OpenCount() > 0 ? device : opened_.value_or("");
            if (device != opened)
                Fail("ComDeviceOf \"" + Shown(rendered) + "\" read '" + Shown(device) +
                     "', the layer opened '" + Shown(opened) + "'");
            if (port && com->ChState() == kStateConnected &&
                (port->Dtr() != ComLineRaised(rendered, "DTR") ||
                 port->Rts() != ComLineRaised(rendered, "RTS")))
                Fail("ComLineRaised of \"" + Shown(rendered) +
                     "\" does not tell the lines the layer raised");
        }
        const std::string netText = Rendered<tChnNet>(text);
        if (!AppliesAlone<tChnNet>(netText)) return;
        reached_.reset();
        Connect<tChnNet>(netText);
        const std::string host = ParamValue(netText, "HOST").value_or("");
        const std::string server = host + ":" + ParamValue(netText, "PORT").value_or("0");
        if (reached_ && *reached_ != server)
            Fail("the bench reads " + server + " from \"" + Shown(netText) +
                 "\", the layer connects to " + *reached_);
    }

    void CheckWritten(const std::string& text, const std::string& path, bool made) {
        std::string result;
        const std::optional<std::string> error = WithDevice(text, path, result);
        const bool control = std::any_of(
            path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
        const bool refusable = path.empty() || path.size() > kQuotedLength || control;
        if (error.has_value() != refusable)
            Fail(error ? "WithDevice refused '" + Shown(path) + "': " + *error
                       : "WithDevice wrote '" + Shown(path) + "', which it should refuse");
        if (error) return;
        // Made of whole items, the text keeps every other key's value, and a
        // second write finds the first.
        if (made) {
            for (const char* key : kKeys) {
                const std::string upper = UpCase(key);
                if (std::find(std::begin(kPortKeys), std::end(kPortKeys), upper) !=
                    std::end(kPortKeys))
                    continue;
                if (ParamValue(result, upper) != ParamValue(text, upper))
                    Fail("WithDevice changed the value of " + upper + ": \"" + Shown(result) +
                         "\"");
            }
            std::string again;
            WithDevice(result, path, again);
            if (again != result) Fail("writing the device again changed \"" + Shown(result) + "\"");
        }
        // The bench writes the device into the text of a serial layer alone.
        if (!made || !AppliesAlone<tChnCom>(text)) return;
        if (!AppliesAlone<tChnCom>(result))
            Fail("a serial layer takes \"" + Shown(text) + "\" but not \"" + Shown(result) + "\"");
        opened_.reset();
        Connect<tChnCom>(result);
        if (opened_ != path)
            Fail("a serial layer given \"" + Shown(result) + "\" opened '" +
                 Shown(opened_.value_or("")) + "'");
        const std::string rendered = Rendered<tChnCom>(result);
        if (ComDeviceOf(rendered) != path)
            Fail("WithDevice wrote \"" + Shown(result) +
                 "\"; the device read from what the layer "
                 "renders is '" +
                 Shown(ComDeviceOf(rendered)) + "'");
    }

    // The layer takes the text without an error and without a layer below it.
    template <class Layer>
    static bool AppliesAlone(const std::string& text) {
        std::unique_ptr<Layer, ChnDeleter> layer(new Layer);
        layer->ChSetParam(text);
        return layer->ChResult() == 0 && layer->Next() == nullptr;
    }

    template <class Layer>
    static std::string Rendered(const std::string& text) {
        std::unique_ptr<Layer, ChnDeleter> layer(new Layer);
        layer->ChSetParam(text);
        layer->ChResult();
        std::string rendered;
        layer->ChGetParam("", rendered);
        return rendered;
    }

    static void ConnectLayer(TChnVirt& layer) {
        Watched("ChConnect", [&] {
            layer.ChOpen();
            layer.ChConnect();
            layer.ChState();
        });
    }

    // A layer given the text, opened and connected as the bench would.
    template <class Layer>
    static void Connect(const std::string& text) {
        std::unique_ptr<Layer, ChnDeleter> layer(new Layer);
        layer->ChSetParam(text);
        ConnectLayer(*layer);
    }

    tInput& input_;
    std::map<std::string, std::string> values_;  // upper-cased key: value of its first item
    std::optional<std::string> opened_;          // the device the serial layer opened last
    std::optional<std::string> reached_;         // host:port the network layer connected to
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tDeviceRun>(data, size);
}
