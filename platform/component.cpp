/*
 * Implements the assignment hand-off and the naming, lookup and teardown of owned components.
 * Assign passes the work to source's AssignTo, whose default calls back into the destination's
 * AssignError, so a class that can copy overrides either side and anything else ends in
 * EConvertError. Owned components sit in FComponents as unique_ptrs, in creation order, and die
 * with their owner. A name is checked against the other components of the owner.
 */
#include "platform/component.h"

#include <cctype>

#include "platform/exception.h"
#include "platform/format.h"
#include "platform/text.h"

namespace platform {

namespace {

// A letter or underscore, then letters, digits or underscores: "A1_b" passes, "1a" and "a-b" fail,
// and so does an empty name.
bool IsValidIdent(const std::string& name) {
    auto isStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    if (name.empty() || !isStart(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name) {
        if (!isStart(c) && !std::isdigit(c)) return false;
    }
    return true;
}

}  // namespace

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    dest.AssignError(this);
}

// A null source is named "nil"; the message names the source's class first, then this object's.
void TPersistent::AssignError(const TPersistent* source) const {
    std::string sourceName = source != nullptr ? source->ClassName() : "nil";
    throw EConvertError(Format("Cannot assign a %s to a %s", {sourceName, ClassName()}));
}

TComponent::TComponent(TComponent* owner) : FOwner(owner) {}

TComponent::~TComponent() {
    // Owned components go in reverse order of creation, as later ones may refer to earlier ones.
    while (!FComponents.empty()) FComponents.pop_back();
}

// Setting the current name again returns before any check, so it never raises. The clash check
// goes through FindComponent, which ignores case, so "Zip" clashes with a sibling "zip"; with no
// owner there is nothing to clash with.
void TComponent::SetName(const std::string& name) {
    if (name == FName) return;
    if (!name.empty() && !IsValidIdent(name)) {
        throw EComponentError(Format("'%s' is not a valid component name", {name}));
    }
    if (!name.empty() && FOwner != nullptr) {
        TComponent* other = FOwner->FindComponent(name);
        if (other != nullptr && other != this) {
            throw EComponentError(Format("A component named %s already exists", {name}));
        }
    }
    FName = name;
}

// Raises EListError carrying the bad index; the index follows creation order.
TComponent& TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    return *FComponents[static_cast<size_t>(index)];
}

// An empty name matches nothing, so unnamed components never find each other; the first match in
// creation order wins.
TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& component : FComponents) {
        if (SameText(component->Name(), name)) return component.get();
    }
    return nullptr;
}

// The flag is cleared before Loaded() runs, so Loaded() sees Loading() false.
void TComponent::EndLoading() {
    FLoading = false;
    Loaded();
}

}  // namespace platform
