/*
 * Registers under its name a factory that builds a new amount screen each time it runs.
 */
#include "screens/payment/PaymentScreens.h"

#include "app/ControllerRegistry.h"
#include "screens/payment/InputAmountViewController.h"

void registerPaymentScreens() {
    controllers::registerController("InputAmountViewController",
                                    [] { return std::make_shared<InputAmountViewController>(); });
}
