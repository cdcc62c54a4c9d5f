/*
 * Registers a factory, not a ready screen: each call of it builds a new one.
 */
#include "screens/history/HistoryScreens.h"

#include "app/ControllerRegistry.h"
#include "screens/history/HistoryViewController.h"

void registerHistoryScreens() {
    controllers::registerController("HistoryViewController", [] { return std::make_shared<HistoryViewController>(); });
}
