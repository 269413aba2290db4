// SPDX-License-Identifier: MIT
// The in-memory tree of one registry root and its text form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace plat::registry::internal {

// Keys deeper than this are refused, so no file can make the recursive walks overflow the stack.
inline constexpr std::size_t kMaxDepth = 512;

// Names compare without regard to ASCII case; bytes outside ASCII compare exactly.
int compareNoCase(std::string_view a, std::string_view b);
inline bool equalNoCase(std::string_view a, std::string_view b) {
    return compareNoCase(a, b) == 0;
}

// A value: its name as stored (empty for the key's default value), its type and its bytes. A
// string's bytes do not include a terminating zero.
struct Value {
    std::string name;
    DWORD type = 0;
    std::string data;
};

// A key: its values in the order they were first set, its subkeys in case-insensitive name order.
class Node {
public:
    explicit Node(std::string name = {})
        : m_name(std::move(name)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return m_name; }

    // The subkey called `name`, or nullptr.
    Node* child(std::string_view name) const;
    // The subkey called `name`, made when missing (`created` tells which).
    Node& ensureChild(std::string_view name, bool* created = nullptr);
    // Detaches the subkey called `name`; nullptr when there is none.
    std::unique_ptr<Node> takeChild(std::string_view name);
    const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }

    const Value* value(std::string_view name) const;
    // Replaces the value of that name (keeping its place and its stored name) or appends it.
    void setValue(std::string_view name, DWORD type, std::string data);
    bool removeValue(std::string_view name);
    const std::vector<Value>& values() const { return m_values; }

    // Copies every value and subkey of `from` into this key, replacing values of the same name.
    void merge(const Node& from);
    // Levels of keys below this one (0 for a key without subkeys).
    std::size_t height() const;
    bool empty() const { return m_values.empty() && m_children.empty(); }
    // Drops every value and subkey.
    void clear() {
        m_values.clear();
        m_children.clear();
    }

private:
    std::vector<std::unique_ptr<Node>>::const_iterator lowerBound(std::string_view name) const;

    std::string m_name;
    std::vector<Value> m_values;
    std::vector<std::unique_ptr<Node>> m_children;
};

// The file form of a root:
//
//   quillmap-registry 1
//   key "CLSID" "{4E9C3A44-E6F8-11D2-814B-00C04F6D8726}"
//   val "" sz "ArGraph Class 2.1"
//   val "Count" dword 42
//   val "Bits" binary 00ff10
//   val "Other" type 11 0100000000000000
//
// Each key line names one key by its path from the root, one quoted name per level; the value
// lines below it belong to it. Every key has a line, so empty keys survive. Quoted text keeps any
// byte: \\ \" \n \r \t and \xHH for other control bytes, DEL and bytes that are not UTF-8.
// Blank lines and lines starting with '#' are skipped.
std::string serialize(const Node& root);

struct ParseError {
    std::size_t line = 0; // 1-based; 0 when the text parsed
    std::string message;
};
// Fills `root` (which must be empty) from `text`; on failure answers the first bad line and
// leaves `root` holding whatever was read before it.
ParseError parse(std::string_view text, Node& root);

} // namespace plat::registry::internal
