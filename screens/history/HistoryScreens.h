#pragma once
// Makes the history tab's root screen known to the controller registry by its class name.
// Called once at start-up, before the main tab bar is built.
void registerHistoryScreens();
