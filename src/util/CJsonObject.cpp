/*
 * Wraps a tree of JsonNode values for reading and editing by key or index. An object either owns
 * its tree through root_ or borrows a node inside a parent's tree, with depth_ telling how far
 * down that node sits; Focus prefers the owned root. operator[] hands out child wrappers, cached
 * per key or index, that borrow the child node; Remove, Replace and front inserts keep that cache
 * in step with the tree. Whole values are copied by printing to text and parsing back, which gives
 * an independent tree within the parser's depth limit; failures leave a message in errMsg_.
 */
#include "util/CJsonObject.h"

#include <iterator>
#include <utility>
#include <vector>

#include "util/JsonNode.h"

namespace {

// The error texts are part of the reader's output that callers log; they stay
// as they are, misspellings included.
constexpr const char* kParseError = "prase json string error at ";
constexpr const char* kSubObjectError = "create sub empty object error!";
constexpr const char* kSubArrayError = "create sub empty array error!";
constexpr const char* kNullError = "json data is null!";
constexpr const char* kNotObjectError = "not a json object! json array?";
constexpr const char* kNotArrayError = "not a json array! json object?";

// Prints the node compactly and parses the text into value, so value owns a tree of its own and
// later edits on either side stay apart.
bool ReadValue(const JsonNode& node, CJsonObject& value) {
    return value.Parse(PrintJson(node, false));
}

bool ReadValue(const JsonNode& node, std::string& value) {
    // Only string nodes read as strings; a number is not turned into text here.
    if (node.type != JsonType::String) return false;
    value = node.text;
    return true;
}

template <typename Integer>
bool ReadInteger(const JsonNode& node, Integer& value) {
    // Only nodes typed Integer qualify; a Double node fails and leaves value unchanged.
    if (node.type != JsonType::Integer) return false;
    // Conversion to a narrower or differently signed type keeps the low bits.
    value = static_cast<Integer>(node.UnsignedValue());
    return true;
}

bool ReadValue(const JsonNode& node, std::int32_t& value) { return ReadInteger(node, value); }
bool ReadValue(const JsonNode& node, std::uint32_t& value) { return ReadInteger(node, value); }
bool ReadValue(const JsonNode& node, std::int64_t& value) { return ReadInteger(node, value); }
bool ReadValue(const JsonNode& node, std::uint64_t& value) { return ReadInteger(node, value); }

bool ReadValue(const JsonNode& node, bool& value) {
    // Only the two literal types read as bool; a number such as 0 or 1 fails.
    if (node.type != JsonType::True && node.type != JsonType::False) return false;
    value = node.type == JsonType::True;
    return true;
}

template <typename Floating>
bool ReadFloating(const JsonNode& node, Floating& value) {
    // Only nodes typed Double qualify, so an Integer node does not read as a float.
    if (node.type != JsonType::Double) return false;
    value = static_cast<Floating>(node.doubleValue);
    return true;
}

bool ReadValue(const JsonNode& node, float& value) { return ReadFloating(node, value); }
bool ReadValue(const JsonNode& node, double& value) { return ReadFloating(node, value); }

template <typename T>
bool ReadInto(const JsonNode* node, T& value) {
    // An absent node fails before any type check, leaving value as it was.
    return node != nullptr && ReadValue(*node, value);
}

std::unique_ptr<JsonNode> MakeText(const char* value) {
    // A null pointer is stored as JSON null, not as an empty string.
    return value != nullptr ? MakeJsonString(value) : MakeJsonNull();
}

}  // namespace

CJsonObject::CJsonObject() = default;

CJsonObject::CJsonObject(const CJsonObject& other) { CopyFrom(other); }

// A null pointer leaves the new object empty.
CJsonObject::CJsonObject(const CJsonObject* other) {
    if (other != nullptr) CopyFrom(*other);
}

CJsonObject& CJsonObject::operator=(const CJsonObject& other) {
    CopyFrom(other);
    return *this;
}

CJsonObject::~CJsonObject() = default;

// Equality is by the compact text of each focus, so two empty objects compare equal, both printing
// as an empty string.
bool CJsonObject::operator==(const CJsonObject& other) const { return ToText() == other.ToText(); }

// The text is taken before anything is cleared: other may be this object or
// one of its wrappers.
void CJsonObject::CopyFrom(const CJsonObject& other) {
    // An empty source leaves this object empty; a borrowed source yields a copy this object owns.
    const std::string text = other.ToText();
    Clear();
    if (!text.empty()) Parse(text);
}

bool CJsonObject::Parse(const std::string& text) {
    // Cleared first, so a failed parse leaves the object empty, its old wrappers gone.
    Clear();
    std::size_t errorOffset = 0;
    root_ = ParseJson(text, kMaxJsonDepth, errorOffset);
    if (!root_) {
        // The message carries the input from the failing offset onward; at offset 0 it repeats the
        // whole input.
        errMsg_ = kParseError + text.substr(errorOffset);
        return false;
    }
    return true;
}

void CJsonObject::Clear() {
    // The wrappers go before the tree they point into; errMsg_ is kept.
    memberWrappers_.clear();
    elementWrappers_.clear();
    root_.reset();
    borrowed_ = nullptr;
    depth_ = 0;
}

// Empty means no node at all, owned or borrowed; an owned empty object {} is not empty.
bool CJsonObject::IsEmpty() const { return Focus() == nullptr; }

bool CJsonObject::IsArray() const {
    const JsonNode* focus = Focus();
    return focus != nullptr && focus->type == JsonType::Array;
}

std::string CJsonObject::ToText() const {
    const JsonNode* focus = Focus();
    // An empty object prints as an empty string, not as {}.
    return focus != nullptr ? PrintJson(*focus, false) : std::string();
}

std::string CJsonObject::ToIndentedText() const {
    const JsonNode* focus = Focus();
    return focus != nullptr ? PrintJson(*focus, true) : std::string();
}

// Null when the object neither owns nor borrows a node, which is exactly what IsEmpty tests.
JsonNode* CJsonObject::Focus() const { return root_ ? root_.get() : borrowed_; }

JsonNode* CJsonObject::ObjectFocus() const {
    JsonNode* focus = Focus();
    if (focus == nullptr) {
        // Even const lookups record in errMsg_ why they found nothing.
        errMsg_ = kNullError;
        return nullptr;
    }
    if (focus->type != JsonType::Object) {
        errMsg_ = kNotObjectError;
        return nullptr;
    }
    return focus;
}

JsonNode* CJsonObject::ArrayFocus() const {
    JsonNode* focus = Focus();
    if (focus == nullptr) {
        errMsg_ = kNullError;
        return nullptr;
    }
    if (focus->type != JsonType::Array) {
        errMsg_ = kNotArrayError;
        return nullptr;
    }
    return focus;
}

JsonNode* CJsonObject::ObjectFocusForAdd() {
    // Only an empty object becomes a fresh owned object at depth 0; one that already holds an
    // array still fails with the type message.
    if (IsEmpty()) {
        root_ = MakeJsonObject();
        depth_ = 0;
    }
    return ObjectFocus();
}

JsonNode* CJsonObject::ArrayFocusForAdd() {
    // The array counterpart: an empty object becomes an owned array, one that holds an object
    // fails.
    if (IsEmpty()) {
        root_ = MakeJsonArray();
        depth_ = 0;
    }
    return ArrayFocus();
}

JsonNode* CJsonObject::MemberNode(const std::string& key) const {
    const JsonNode* object = ObjectFocus();
    return object != nullptr ? FindJsonMember(*object, key) : nullptr;
}

JsonNode* CJsonObject::ElementNode(int index) const {
    const JsonNode* array = ArrayFocus();
    // Negative or too large indexes give null: in a three-element array, index 3 and index -1 both
    // miss.
    if (array == nullptr || index < 0 || static_cast<std::size_t>(index) >= array->children.size())
        return nullptr;
    return array->children[static_cast<std::size_t>(index)].get();
}

void CJsonObject::Borrow(JsonNode* node, int depth) {
    // Only points at the node; the parent's tree keeps ownership, so this wrapper must not outlive
    // that node.
    borrowed_ = node;
    depth_ = depth;
}

// An empty wrapper (made for a member that was absent then, or cleared since)
// takes up the node once there is one, so a reference handed out earlier
// sees the member that was added later.
CJsonObject& CJsonObject::CachedWrapper(std::unique_ptr<CJsonObject>& slot, JsonNode* node) {
    // Made on first use and returned by every later call for the same key or index; the borrowed
    // child sits one level below this focus.
    if (!slot) slot.reset(new CJsonObject());
    if (node != nullptr && slot->IsEmpty()) slot->Borrow(node, depth_ + 1);
    return *slot;
}

// ---- members of an object ----

CJsonObject& CJsonObject::operator[](const std::string& key) {
    // An absent key still gets a cached, empty wrapper; nothing is added to the tree.
    return CachedWrapper(memberWrappers_[key], MemberNode(key));
}

std::string CJsonObject::operator()(const std::string& key) const {
    const JsonNode* member = MemberNode(key);
    // An absent key, or a focus that is not an object, gives an empty string.
    return member != nullptr ? JsonValueAsText(*member) : std::string();
}

bool CJsonObject::AddSubObject(const std::string& key) {
    return AddSubContainer(key, MakeJsonObject(), kSubObjectError);
}

bool CJsonObject::AddSubArray(const std::string& key) {
    return AddSubContainer(key, MakeJsonArray(), kSubArrayError);
}

bool CJsonObject::AddSubContainer(const std::string& key, std::unique_ptr<JsonNode> container,
                                  const char* errorText) {
    JsonNode* object = ObjectFocusForAdd();
    if (object == nullptr) return false;
    // The new container nests at level depth_ + 2; a tree deeper than the
    // parser accepts could no longer be copied.
    if (depth_ + 2 > kMaxJsonDepth) {
        errMsg_ = errorText;
        return false;
    }
    container->key = key;
    // Members are appended without looking for an existing key, so Add can put the same key in
    // twice.
    object->children.push_back(std::move(container));
    return true;
}

std::unique_ptr<JsonNode> CJsonObject::TakeNode(NewValue value) {
    // A node built from a plain value is used as it is; only CJsonObject values, passed as copyOf,
    // go through text.
    if (value.node) return std::move(value.node);
    const std::string text = value.copyOf->ToText();
    // The value goes one level below the focus, whose own level is depth_ + 1.
    const int room = kMaxJsonDepth - (depth_ + 1);
    std::size_t errorOffset = 0;
    // Parsing within the remaining room makes a copy that would nest too deep fail here. Example:
    // at depth_ 2 the copy may use kMaxJsonDepth - 3 levels.
    std::unique_ptr<JsonNode> copy = ParseJson(text, room, errorOffset);
    if (!copy) errMsg_ = kParseError + text.substr(errorOffset);
    return copy;
}

bool CJsonObject::AddMember(const std::string& key, NewValue value) {
    JsonNode* object = ObjectFocusForAdd();
    if (object == nullptr) return false;
    std::unique_ptr<JsonNode> node = TakeNode(std::move(value));
    // A failed copy adds nothing, so the object stays as it was.
    if (!node) return false;
    node->key = key;
    object->children.push_back(std::move(node));
    return true;
}

bool CJsonObject::Remove(const std::string& key) {
    JsonNode* object = ObjectFocus();
    if (object == nullptr) return false;
    // Only the member at the found index goes; if the key occurs twice, the other member stays.
    const int index = FindJsonMemberIndex(*object, key);
    if (index < 0) return false;
    memberWrappers_.erase(key);  // it borrowed the node that goes now
    object->children.erase(object->children.begin() + index);
    return true;
}

bool CJsonObject::ReplaceMember(const std::string& key, NewValue value) {
    JsonNode* object = ObjectFocus();
    if (object == nullptr) return false;
    const int index = FindJsonMemberIndex(*object, key);
    if (index < 0) return false;
    // Made before anything goes: the value may be the wrapper of this member.
    std::unique_ptr<JsonNode> node = TakeNode(std::move(value));
    if (!node) return false;
    node->key = key;
    // With the old wrapper gone, the next operator[] makes a fresh one that borrows the new node.
    memberWrappers_.erase(key);
    // The new node takes the old one's place and key, so member order is kept.
    object->children[static_cast<std::size_t>(index)] = std::move(node);
    return true;
}

bool CJsonObject::Get(const std::string& key, CJsonObject& value) const {
    // Each Get fails without touching value when the focus is not an object, the key is absent or
    // the member's type does not match the overload.
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, std::string& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, std::int32_t& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, std::uint32_t& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, std::int64_t& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, std::uint64_t& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, bool& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, float& value) const {
    return ReadInto(MemberNode(key), value);
}
bool CJsonObject::Get(const std::string& key, double& value) const {
    return ReadInto(MemberNode(key), value);
}

bool CJsonObject::Add(const std::string& key, const CJsonObject& value) {
    // The value is copied now, by text; later changes to it do not reach this member.
    return AddMember(key, {nullptr, &value});
}
bool CJsonObject::Add(const std::string& key, const std::string& value) {
    return AddMember(key, {MakeJsonString(value)});
}
bool CJsonObject::Add(const std::string& key, const char* value) {
    return AddMember(key, {MakeText(value)});
}
bool CJsonObject::Add(const std::string& key, std::int32_t value) {
    // Integers keep their signedness through MakeJsonSigned or MakeJsonUnsigned; float and double
    // both become Double nodes.
    return AddMember(key, {MakeJsonSigned(value)});
}
bool CJsonObject::Add(const std::string& key, std::uint32_t value) {
    return AddMember(key, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Add(const std::string& key, std::int64_t value) {
    return AddMember(key, {MakeJsonSigned(value)});
}
bool CJsonObject::Add(const std::string& key, std::uint64_t value) {
    return AddMember(key, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Add(const std::string& key, bool value) {
    return AddMember(key, {MakeJsonBool(value)});
}
bool CJsonObject::Add(const std::string& key, float value) {
    return AddMember(key, {MakeJsonDouble(value)});
}
bool CJsonObject::Add(const std::string& key, double value) {
    return AddMember(key, {MakeJsonDouble(value)});
}

bool CJsonObject::Replace(const std::string& key, const CJsonObject& value) {
    // Replace works only on a key that exists; it never adds one.
    return ReplaceMember(key, {nullptr, &value});
}
bool CJsonObject::Replace(const std::string& key, const std::string& value) {
    return ReplaceMember(key, {MakeJsonString(value)});
}
bool CJsonObject::Replace(const std::string& key, const char* value) {
    return ReplaceMember(key, {MakeText(value)});
}
bool CJsonObject::Replace(const std::string& key, std::int32_t value) {
    return ReplaceMember(key, {MakeJsonSigned(value)});
}
bool CJsonObject::Replace(const std::string& key, std::uint32_t value) {
    return ReplaceMember(key, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Replace(const std::string& key, std::int64_t value) {
    return ReplaceMember(key, {MakeJsonSigned(value)});
}
bool CJsonObject::Replace(const std::string& key, std::uint64_t value) {
    return ReplaceMember(key, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Replace(const std::string& key, bool value) {
    return ReplaceMember(key, {MakeJsonBool(value)});
}
bool CJsonObject::Replace(const std::string& key, float value) {
    return ReplaceMember(key, {MakeJsonDouble(value)});
}
bool CJsonObject::Replace(const std::string& key, double value) {
    return ReplaceMember(key, {MakeJsonDouble(value)});
}

// ---- elements of an array ----

int CJsonObject::ArraySize() const {
    const JsonNode* focus = Focus();
    // Anything but an array counts as size 0, without setting errMsg_.
    if (focus == nullptr || focus->type != JsonType::Array) return 0;
    return static_cast<int>(focus->children.size());
}

CJsonObject& CJsonObject::operator[](int index) {
    // Wrappers are keyed by index, so front inserts and removals move the keys to keep each
    // wrapper on its node.
    return CachedWrapper(elementWrappers_[index], ElementNode(index));
}

std::string CJsonObject::operator()(int index) const {
    const JsonNode* element = ElementNode(index);
    return element != nullptr ? JsonValueAsText(*element) : std::string();
}

bool CJsonObject::AddElement(NewValue value, ArrayEnd end) {
    JsonNode* array = ArrayFocusForAdd();
    // An empty wrapper becomes an owned array here.
    if (array == nullptr) return false;
    std::unique_ptr<JsonNode> node = TakeNode(std::move(value));
    if (!node) return false;
    if (end == ArrayEnd::Back) {
        array->children.push_back(std::move(node));
    } else {
        array->children.insert(array->children.begin(), std::move(node));
        // Every element moved up one, so every cached key moves up one: wrappers at 0 and 2 become
        // 1 and 3.
        ShiftElementWrappers(0, +1);
    }
    return true;
}

bool CJsonObject::Remove(int index) {
    // ElementNode also checks that the focus is an array, so Focus() below is a non-null array.
    if (ElementNode(index) == nullptr) return false;
    elementWrappers_.erase(index);  // it borrowed the node that goes now
    std::vector<std::unique_ptr<JsonNode>>& elements = Focus()->children;
    elements.erase(elements.begin() + index);
    // After removing index 1, wrappers at 0, 2 and 3 become 0, 1 and 2; the one at 1 was erased
    // first, so no keys collide.
    ShiftElementWrappers(index + 1, -1);
    return true;
}

bool CJsonObject::ReplaceElement(int index, NewValue value) {
    if (ElementNode(index) == nullptr) return false;
    // Made before anything goes: the value may be the wrapper of this element.
    std::unique_ptr<JsonNode> node = TakeNode(std::move(value));
    if (!node) return false;
    elementWrappers_.erase(index);
    Focus()->children[static_cast<std::size_t>(index)] = std::move(node);
    return true;
}

void CJsonObject::ShiftElementWrappers(int from, int delta) {
    // Map keys cannot change in place, so the wrappers move into a new map under their new keys;
    // those below from keep theirs.
    std::map<int, std::unique_ptr<CJsonObject>> shifted;
    for (auto& [index, wrapper] : elementWrappers_)
        shifted.emplace(index >= from ? index + delta : index, std::move(wrapper));
    elementWrappers_.swap(shifted);
}

bool CJsonObject::Get(int index, CJsonObject& value) const {
    // As with members: an out-of-range index, a focus that is not an array or a type mismatch
    // leaves value as it was.
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, std::string& value) const {
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, std::int32_t& value) const {
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, std::uint32_t& value) const {
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, std::int64_t& value) const {
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, std::uint64_t& value) const {
    return ReadInto(ElementNode(index), value);
}
bool CJsonObject::Get(int index, bool& value) const { return ReadInto(ElementNode(index), value); }
bool CJsonObject::Get(int index, float& value) const { return ReadInto(ElementNode(index), value); }
bool CJsonObject::Get(int index, double& value) const {
    return ReadInto(ElementNode(index), value);
}

bool CJsonObject::Add(const CJsonObject& value) {
    // Each Add appends at the back; an empty wrapper becomes an array first.
    return AddElement({nullptr, &value}, ArrayEnd::Back);
}
bool CJsonObject::Add(const std::string& value) {
    return AddElement({MakeJsonString(value)}, ArrayEnd::Back);
}
bool CJsonObject::Add(const char* value) { return AddElement({MakeText(value)}, ArrayEnd::Back); }
bool CJsonObject::Add(std::int32_t value) {
    return AddElement({MakeJsonSigned(value)}, ArrayEnd::Back);
}
bool CJsonObject::Add(std::uint32_t value) {
    return AddElement({MakeJsonUnsigned(value)}, ArrayEnd::Back);
}
bool CJsonObject::Add(std::int64_t value) {
    return AddElement({MakeJsonSigned(value)}, ArrayEnd::Back);
}
bool CJsonObject::Add(std::uint64_t value) {
    return AddElement({MakeJsonUnsigned(value)}, ArrayEnd::Back);
}
bool CJsonObject::Add(bool value) { return AddElement({MakeJsonBool(value)}, ArrayEnd::Back); }
bool CJsonObject::Add(float value) { return AddElement({MakeJsonDouble(value)}, ArrayEnd::Back); }
bool CJsonObject::Add(double value) { return AddElement({MakeJsonDouble(value)}, ArrayEnd::Back); }

bool CJsonObject::AddFront(const CJsonObject& value) {
    // AddFront inserts at index 0 and rebuilds the wrapper map so the cached wrappers follow their
    // elements.
    return AddElement({nullptr, &value}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(const std::string& value) {
    return AddElement({MakeJsonString(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(const char* value) {
    return AddElement({MakeText(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(std::int32_t value) {
    return AddElement({MakeJsonSigned(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(std::uint32_t value) {
    return AddElement({MakeJsonUnsigned(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(std::int64_t value) {
    return AddElement({MakeJsonSigned(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(std::uint64_t value) {
    return AddElement({MakeJsonUnsigned(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(bool value) {
    return AddElement({MakeJsonBool(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(float value) {
    return AddElement({MakeJsonDouble(value)}, ArrayEnd::Front);
}
bool CJsonObject::AddFront(double value) {
    return AddElement({MakeJsonDouble(value)}, ArrayEnd::Front);
}

bool CJsonObject::Replace(int index, const CJsonObject& value) {
    // A replaced element keeps its position; an index outside the array fails and adds nothing.
    return ReplaceElement(index, {nullptr, &value});
}
bool CJsonObject::Replace(int index, const std::string& value) {
    return ReplaceElement(index, {MakeJsonString(value)});
}
bool CJsonObject::Replace(int index, const char* value) {
    return ReplaceElement(index, {MakeText(value)});
}
bool CJsonObject::Replace(int index, std::int32_t value) {
    return ReplaceElement(index, {MakeJsonSigned(value)});
}
bool CJsonObject::Replace(int index, std::uint32_t value) {
    return ReplaceElement(index, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Replace(int index, std::int64_t value) {
    return ReplaceElement(index, {MakeJsonSigned(value)});
}
bool CJsonObject::Replace(int index, std::uint64_t value) {
    return ReplaceElement(index, {MakeJsonUnsigned(value)});
}
bool CJsonObject::Replace(int index, bool value) {
    return ReplaceElement(index, {MakeJsonBool(value)});
}
bool CJsonObject::Replace(int index, float value) {
    return ReplaceElement(index, {MakeJsonDouble(value)});
}
bool CJsonObject::Replace(int index, double value) {
    return ReplaceElement(index, {MakeJsonDouble(value)});
}
