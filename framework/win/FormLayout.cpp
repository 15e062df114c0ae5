// How a form is built from its stored layout: the components registered
// with Field get their settings, the handlers registered with Handler are
// bound to the events that name them; then OnCreate runs.
#include <cmath>
#include <string>

#include "framework/win/Application.h"
#include "framework/win/Forms.h"
#include "framework/win/Resources.h"

namespace framework {

// Registers a component under its layout name. Only its address is kept, so the component must
// outlive the form's use of it. Owner is set here because a component looks up its handlers
// through it while its settings are read.
void TForm::Field(const char* name, TComponent& component) {
  component.Name = name;
  component.Owner = this;
  fields_[name] = &component;
}

// Each event type has its own map, so one name may serve several types; registering it again
// within a type replaces the earlier handler. Registration must come before LoadLayout, which
// resolves the names.
void TForm::Handler(const char* name, TNotifyEvent h) { notifyHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TKeyEvent h) { keyHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TMouseEvent h) { mouseHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TTimerEvent h) { timerHandlers_[name] = std::move(h); }

namespace {
template <typename Map>
typename Map::mapped_type Lookup(const Map& map, const std::string& name, const char* kind) {
  // Returns a copy, so an event already bound keeps its handler if the name is registered again
  // later. An unknown name stops the load with an error.
  auto it = map.find(name);
  if (it == map.end()) throw ELayoutError(std::string("no ") + kind + " handler " + name);
  return it->second;
}
}  // namespace

TNotifyEvent TForm::NotifyHandler(const std::string& n) const { return Lookup(notifyHandlers_, n, "notify"); }
TKeyEvent TForm::KeyHandler(const std::string& n) const { return Lookup(keyHandlers_, n, "key"); }
TMouseEvent TForm::MouseHandler(const std::string& n) const { return Lookup(mouseHandlers_, n, "mouse"); }
TTimerEvent TForm::TimerHandler(const std::string& n) const { return Lookup(timerHandlers_, n, "timer"); }

// Applies an object's own settings first, then descends into its children, so components_ ends up
// with parents ahead of their children. An unknown setting, name or class throws and abandons the
// load.
void TForm::ReadObject(const TLayoutObject& object, TComponent& component) {
  for (const TLayoutProperty& p : object.properties)
    if (!component.ReadProperty(p))
      throw ELayoutError(object.name + ": unknown setting " + p.name);
  for (const auto& child : object.children) {
    auto it = fields_.find(child->name);
    if (it == fields_.end()) throw ELayoutError("unknown component " + child->name);
    TComponent& c = *it->second;
    if (child->className != c.ClassName())
      throw ELayoutError(child->name + " is a " + c.ClassName() + ", not a " + child->className);
    components_.push_back(&c);
    if (auto* control = dynamic_cast<TControl*>(&c)) {
      auto* parent = dynamic_cast<TControl*>(&component);
      // A control nested in a component that is not a control is parented to the form.
      control->SetParent(parent ? parent : this);
    }
    ReadObject(*child, c);
  }
}

// The order matters: settings are read first, since Scaled and the sizes come from them, then
// scaling, then the Loaded calls, and OnCreate last, when everything is in place.
void TForm::LoadLayout(const wchar_t* resourceName) {
  const auto root = ParseLayout(ResourceBytes(resourceName));
  Name = root->name;
  Owner = this;
  ReadObject(*root, *this);
  // Design-time pixels become the screen's pixels once, here.
  const double scale = ScaleFactor();
  if (scale != 1.0) {
    auto scaleControl = [scale](TControl& c) {
      // At 120 pixels per inch the scale is 1.25, so a width of 101 becomes 126.
      auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
      c.Left = s(c.Left);
      c.Top = s(c.Top);
      c.Width = s(c.Width);
      c.Height = s(c.Height);
      c.Font.Height = s(c.Font.Height);
    };
    for (TComponent* c : components_)
      if (auto* control = dynamic_cast<TControl*>(c)) scaleControl(*control);
    // The form's own client size is left alone here, because CreateHandle scales it when the
    // window is made.
    Font.Height = static_cast<int>(std::lround(Font.Height * scale));
  }
  // Starts only once the whole tree is read, so a component such as the timer can find all its
  // siblings.
  for (TComponent* c : components_) c->Loaded();
  Loaded();
  if (OnCreate) OnCreate(this);
}

}  // namespace framework
