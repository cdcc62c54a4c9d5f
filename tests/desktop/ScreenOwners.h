#pragma once
// Every screen controller of the application by the layout it owns (the toolkit's sample and the
// table cell excepted), for the tests that go over all screens.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/ViewController.h"

namespace desktoptest {

using MakeScreen = std::function<std::shared_ptr<ui::ViewController>()>;
const std::map<std::string, MakeScreen>& layoutOwners();

}  // namespace desktoptest
