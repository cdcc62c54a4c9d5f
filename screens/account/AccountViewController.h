#pragma once
// The account tab's root: the user's name, identity card, e-mail and picture, fetched each time
// the screen is about to appear; the way to the password change and to logout.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/ScrollView.h"

class AccountViewController : public BaseViewController {
public:
    static constexpr double kContentHeight = 500;

    explicit AccountViewController(std::string layoutName = "AccountViewController");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void getInfoAccount();
    void btnChangePassClicked(ui::View& sender);
    void btnLogoutClicked(ui::View& sender);
    void logoutPressed();

    std::shared_ptr<ui::Label> lbName, lbPassport, lbEmail;
    std::shared_ptr<ui::ImageView> imgAvatar;
    std::shared_ptr<ui::ScrollView> contentScroll;
};
