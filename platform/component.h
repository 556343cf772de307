// The framework's object model: TPersistent (objects that can copy each other's values) and
// TComponent (named objects owned by another component, freed with it).
//
//     TComponent form(nullptr);
//     auto& archiver = form.CreateOwned<DEduReded>();   // freed when `form` is destroyed
//     archiver.SetName("VidAzove");
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // Copies the values of source into this object. The default asks source to do it, which
    // refuses with EConvertError "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent& source);

    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    // Copies this object's values into dest; the default refuses (see Assign).
    virtual void AssignTo(TPersistent& dest) const;
    // Raises the framework's refusal to assign source to this object.
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

class TComponent : public TPersistent {
public:
    // owner is recorded as the component's owner; it owns the component only when the component
    // was made by owner->CreateOwned().
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }

    const std::string& Name() const { return FName; }
    // Empty, or an identifier not used by another component of the same owner; raises
    // EComponentError otherwise.
    void SetName(const std::string& name);

    // Makes a T owned by this component: it lives until this component is destroyed.
    template <typename T, typename... Args>
    T& CreateOwned(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T& result = *component;
        FComponents.push_back(std::move(component));
        return result;
    }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent& Components(int index) const;
    // The owned component of that name (without regard to case), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    // True while the component's values are being loaded (from a form description).
    bool Loading() const { return FLoading; }
    // Marks the start and the end of loading; the end calls Loaded().
    void BeginLoading() { FLoading = true; }
    void EndLoading();

protected:
    // Called once every value has been loaded.
    virtual void Loaded() {}

private:
    TComponent* FOwner;
    std::string FName;
    bool FLoading = false;
    std::vector<std::unique_ptr<TComponent>> FComponents;
};

}  // namespace platform
