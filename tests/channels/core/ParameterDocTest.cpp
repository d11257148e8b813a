// docs/parameters.md lists every key of every registered layer type, as the
// layer's key table holds them, and no key that no layer takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/core/Tokenizer.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

// The keys of a table, each field without its padding: "BD |BIT|" gives BD, BIT.
std::vector<std::string> Fields(std::string_view table) {
    std::vector<std::string> keys;
    std::istringstream fields{std::string(table)};
    for (std::string field; std::getline(fields, field, '|');) {
        field.erase(field.find_last_not_of(' ') + 1);
        if (!field.empty()) keys.push_back(field);
    }
    return keys;
}

// The keys of each "## TYPE" section: the first cell of its table rows, "| `KEY` |".
std::map<std::string, std::vector<std::string>> DocumentedKeys() {
    std::ifstream page(WIRELAB_SOURCE_DIR "/docs/parameters.md");
    EXPECT_TRUE(page.good()) << "docs/parameters.md";
    std::map<std::string, std::vector<std::string>> sections;
    std::string section;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind("## ", 0) == 0) {
            std::istringstream heading(line.substr(3));
            heading >> section;
            sections[section];
        } else if (line.rfind("| `", 0) == 0 && !section.empty()) {
            sections[section].push_back(line.substr(3, line.find('`', 3) - 3));
        }
    }
    return sections;
}

// A key is matched on the width of its table field: HOST is the key HOS.
bool Documents(const std::vector<std::string>& documented, const std::string& key) {
    for (const std::string& entry : documented)
        if (entry.rfind(key, 0) == 0) return true;
    return false;
}

bool Takes(std::string_view table, const std::string& key) {
    return KeyIndex(key, table) != 0 || KeyIndex(key, TChnVirt::BaseParamKeys()) != 0;
}

// The keys a layer renders: the words before "=" outside quoted values.
std::vector<std::string> RenderedKeys(const std::string& text) {
    std::vector<std::string> keys;
    bool quoted = false;
    std::string word;
    for (const char c : text + ' ') {
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '=' && !word.empty()) keys.push_back(word);
        if (c == ' ' || c == '=')
            word.clear();
        else
            word += c;
    }
    return keys;
}

TEST_F(RegistryFixture, EveryKeyOfEveryRegisteredLayerIsDocumented) {
    const auto documented = DocumentedKeys();
    const TChnVirt base;
    ASSERT_EQ(documented.count(base.TypeName()), 1u) << "## " << base.TypeName();
    for (const std::string& key : Fields(TChnVirt::BaseParamKeys()))
        EXPECT_TRUE(Documents(documented.at(base.TypeName()), key)) << key;

    int types = 0;
    for (std::int32_t i = 0; i < ChnCollection->Count(); ++i) {
        TAddChnVirt* entry = ChnCollection->EntryAt(i);
        if (entry->Channel() != nullptr) continue;  // a live layer, not a type
        ++types;
        const ChnPtr layer(entry->CreateChannel());
        const std::string& type = layer->TypeName();
        ASSERT_EQ(documented.count(type), 1u) << "no section ## " << type;
        const std::vector<std::string>& keys = documented.at(type);
        for (const std::string& key : Fields(layer->ParamKeys()))
            EXPECT_TRUE(Documents(keys, key)) << type << " " << key;
        for (const std::string& key : keys)
            EXPECT_TRUE(Takes(layer->ParamKeys(), key)) << type << " documents " << key;
        // A layer that renders a key declares it in its table.
        for (const char* selector : {"", "1", "2", "3"}) {
            std::string text;
            layer->ChGetParam(selector, text);
            layer->ChResult();
            for (const std::string& key : RenderedKeys(text))
                EXPECT_TRUE(Takes(layer->ParamKeys(), key)) << type << " renders " << key;
        }
    }
    EXPECT_GE(types, 8);
}

TEST(ParameterDoc, RenderedKeysAreReadOutsideQuotedValues) {
    EXPECT_EQ(RenderedKeys("NAM=MOD2 I3S='ATS0=1' HOST=x"),
              (std::vector<std::string>{"NAM", "I3S", "HOST"}));
    EXPECT_EQ(Fields("COM|BD |DEV|"), (std::vector<std::string>{"COM", "BD", "DEV"}));
}

}  // namespace
}  // namespace wirelab
