/*
 * Declares the password change form. Taps arrive through the public handlers, which the
 * constructor registers by selector. btnChangePassClicked is the checked way in; changePass sends
 * the fields as they stand.
 */
#pragma once
// Password change for the logged-in account: old password, the new one twice and a one-time
// code; the server's answer is shown whatever it says.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "toolkit/Button.h"
#include "toolkit/LayoutConstraint.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TextField.h"

class ChangePassViewController : public BaseViewController {
public:
    // The note's height when unfolded, and the fixed height of the scrolling content.
    static constexpr double kNoteOpenHeight = 100, kContentHeight = 500;

    explicit ChangePassViewController(std::string layoutName = "ChangePassViewController");

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void initWithRightView();
    void btnShowOldPass_Click(ui::View& sender);
    void btnShowNewPass_Click(ui::View& sender);
    void btnShowRetypePass_Click(ui::View& sender);
    void btnNoteClicked(ui::View& sender);
    void btnChangePassClicked(ui::View& sender);
    void changePass();

    std::shared_ptr<ui::TextField> txtOldPass, txtNewPass, txtNewRetypePass, txtOTP;
    std::shared_ptr<ui::ScrollView> contentScroll;
    std::shared_ptr<ui::LayoutConstraint> heightConstraintNote;
    std::shared_ptr<ui::Button> btnArrow;
    // Made by initWithRightView, so null until the view has loaded, unlike the outlets above,
    // which the layout supplies.
    std::shared_ptr<ui::Button> btnShowOldPass, btnShowNewPass, btnShowRetypePass;

private:
    // Common to the three eye handlers, which differ only in the field they pass.
    void toggleSecure(ui::View& sender, ui::TextField& field);
};
