// The registry of layer types and named layer instances.
#include <algorithm>
#include <bitset>

#include "channels/core/ChnVirt.h"

namespace wirelab {

TChnCollection* ChnCollection = nullptr;

// --- TCollection ------------------------------------------------------------

TCollection::TCollection(std::int32_t limit, std::int32_t delta) : delta_(delta) {
    SetLimit(limit);
}

TCollection::~TCollection() {
    FreeAll();
    SetLimit(0);
}

TCollectionItem* TCollection::ItemAt(std::int32_t index) const {
    return index >= 0 && index < count_ ? items_[index] : nullptr;
}

void TCollection::DeleteAt(std::int32_t index) {
    if (index < 0 || index >= count_) return;
    std::copy(items_ + index + 1, items_ + count_, items_ + index);
    --count_;
}

bool TCollection::InsertAt(std::int32_t index, TCollectionItem* item) {
    if (index < 0 || index > count_) return false;
    if (count_ == limit_) SetLimit(limit_ + delta_);
    if (count_ == limit_) return false;
    std::copy_backward(items_ + index, items_ + count_, items_ + count_ + 1);
    items_[index] = item;
    ++count_;
    return true;
}

void TCollection::Remove(TCollectionItem* item) {
    DeleteAt(IndexOf(item));
}

void TCollection::FreeAll() {
    for (std::int32_t i = 0; i < count_; ++i) DisposeItem(items_[i]);
    count_ = 0;
}

void TCollection::DisposeItem(TCollectionItem* item) {
    delete item;
}

std::int32_t TCollection::IndexOf(const TCollectionItem* item) const {
    for (std::int32_t i = 0; i < count_; ++i) {
        if (items_[i] == item) return i;
    }
    return -1;
}

void TCollection::Insert(TCollectionItem* item) {
    if (!InsertAt(count_, item)) DisposeItem(item);
}

void TCollection::SetLimit(std::int32_t limit) {
    limit = std::clamp(limit, count_, kMaxLimit);
    if (limit == limit_) return;
    TCollectionItem** items = limit > 0 ? new TCollectionItem*[limit] : nullptr;
    std::copy(items_, items_ + count_, items);
    delete[] items_;
    items_ = items;
    limit_ = limit;
}

// --- entries ----------------------------------------------------------------

TAddChnVirt::TAddChnVirt() : TAddChnVirt(TChnVirt(), nullptr) {}

TAddChnVirt::TAddChnVirt(const TChnVirt& layer, TChnVirt* channel)
    : typeName_(layer.TypeName()),
      name_(layer.Name()),
      classNum_(layer.ClassNumber()),
      channel_(channel) {}

TChnVirt* TAddChnVirt::CreateChannel() {
    return new TChnVirt();
}

// --- TChnCollection ---------------------------------------------------------

TAddChnVirt* TChnCollection::EntryAt(std::int32_t index) const {
    return static_cast<TAddChnVirt*>(ItemAt(index));
}

void TChnCollection::Insert(TCollectionItem* item) {
    auto* entry = static_cast<TAddChnVirt*>(item);
    std::bitset<256> used;
    used.set(0);
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TAddChnVirt* other = EntryAt(i);
        if (other->EntryName() == entry->EntryName()) {
            DisposeItem(item);  // a name is registered once
            return;
        }
        used.set(other->ClassNumber() >> 8);
    }
    if (entry->ClassNumber() == 0) {
        std::size_t number = 1;
        while (number < used.size() && used.test(number)) ++number;
        if (number == used.size()) {
            DisposeItem(item);  // all 255 class numbers are given
            return;
        }
        entry->SetClassNumber(static_cast<ClassNum>(number << 8));
    }
    TCollection::Insert(item);
}

void TChnCollection::RegisterInstance(TChnVirt* channel) {
    if (FindName(channel->Name()) == nullptr) Insert(new TAddChannel(channel));
}

void TChnCollection::UnregisterInstance(TChnVirt* channel) {
    TAddChnVirt* entry = FindName(channel->Name());
    if (entry == nullptr || entry->Channel() != channel) return;
    Remove(entry);
    DisposeItem(entry);
}

TAddChnVirt* TChnCollection::FindName(std::string_view name) const {
    name = name.substr(0, kNameLength);
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (EntryAt(i)->EntryName() == name) return EntryAt(i);
    }
    return nullptr;
}

TChnVirt* TChnCollection::CreateByName(std::string_view name) const {
    TAddChnVirt* entry = FindName(name);
    return entry != nullptr ? entry->CreateChannel() : nullptr;
}

TChnVirt* TChnCollection::InstanceOfName(std::string_view name) const {
    const TAddChnVirt* entry = FindName(name);
    return entry != nullptr ? entry->Channel() : nullptr;
}

ClassNum TChnCollection::ClassNumOfName(std::string_view name) const {
    const TAddChnVirt* entry = FindName(name);
    return entry != nullptr ? entry->ClassNumber() : 0;
}

std::string TChnCollection::NameOfClassNum(ClassNum cls) const {
    cls &= 0xFF00;
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (EntryAt(i)->ClassNumber() == cls) return EntryAt(i)->EntryName();
    }
    return {};
}

namespace {

ClassRef TypeOfChannel(const TAddChnVirt* entry) {
    const TChnVirt* channel = entry != nullptr ? entry->Channel() : nullptr;
    return channel != nullptr ? &typeid(*channel) : nullptr;
}

}  // namespace

ClassRef TChnCollection::ClassRefOfNum(ClassNum cls) const {
    cls &= 0xFF00;
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (EntryAt(i)->ClassNumber() == cls) return TypeOfChannel(EntryAt(i));
    }
    return nullptr;
}

ClassRef TChnCollection::ClassRefOfName(std::string_view name) const {
    return TypeOfChannel(FindName(name));
}

}  // namespace wirelab
