#include "server/Routes.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "server/Accounts.h"
#include "server/Avatar.h"
#include "server/Body.h"
#include "server/Envelope.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Payments.h"
#include "server/Server.h"

namespace sandbox {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
const std::string kGeneral = "/Mavrin/api/general";
const std::string kDriver = "/Mavrin/api/driver";
const std::string kTaxi = "/Mavrin/api/taxi";
constexpr std::uintmax_t kMaxPicture = 1 << 20;

using Operation = std::function<nlohmann::json(Body&)>;
using Answer = std::function<void(Body&, httplib::Response&)>;
constexpr std::size_t kHistoryPart = 32 * 1024;
using Refusal = std::function<nlohmann::json(const std::string&)>;

void reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

// A body the bases' screens can read whichever base the request was meant for.
nlohmann::json genericRefusal(const std::string& message) {
    return {{"ResponseCode", code::BadRequest}, {"Status", 0}, {"Desc", message}, {"Description", message}};
}

Refusal driverRefusal() {
    return [](const std::string& m) { return driverReply(code::BadRequest, m); };
}
Refusal historyRefusal() {
    return [](const std::string& m) { return historyReply(code::BadRequest, m); };
}

const std::string kNeedsJson = "Yêu cầu phải có Content-Type application/json";

bool isJson(const httplib::Request& req) {
    return req.get_header_value_count("Content-Type") == 1 && Body::isJsonMediaType(req.get_header_value("Content-Type"));
}

// Refusals of well-formed HTTP carry HTTP 200 and the base's envelope, so the screens show
// their message; only transport-level faults (size, path, method, scheme) use 4xx.
void post(httplib::Server& s, const std::string& path, Refusal refuse, Answer answer) {
    s.Post(path, [refuse, answer](const httplib::Request& req, httplib::Response& res) {
        if (!isJson(req)) {
            reply(res, 200, refuse(kNeedsJson));
            return;
        }
        std::string error;
        auto body = Body::parse(req.body, error);
        if (!body) {
            reply(res, 200, refuse(error));
            return;
        }
        answer(*body, res);
    });
    s.Get(path, [](const httplib::Request&, httplib::Response& res) {
        reply(res, 405, genericRefusal("Phương thức không được hỗ trợ, hãy dùng POST"));
    });
}

void post(httplib::Server& s, const std::string& path, Refusal refuse, Operation op) {
    post(s, path, std::move(refuse), [op](Body& b, httplib::Response& res) { reply(res, 200, op(b)); });
}

// A list of transactions longer than one part goes out as the database cursor reads it, in
// chunks, so that a long one costs the server a part's worth of memory, never the whole answer;
// a shorter one is answered whole.
void answerHistory(Server& server, HistoryReply history, httplib::Response& res) {
    if (!history.list) return reply(res, 200, history.refusal);
    std::shared_ptr<HistoryList> list = std::move(history.list);
    std::string first;
    list->nextPart(first, kHistoryPart);
    res.status = 200;
    if (list->finished()) return res.set_content(first, kJson);
    res.set_chunked_content_provider(kJson, [&server, list, first](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(first.data(), first.size());
        std::string part;
        try {
            if (!list->nextPart(part, kHistoryPart)) {
                sink.done();
                return true;
            }
        } catch (const std::exception& e) {
            // The head has gone: the answer ends unfinished, which the client sees as a failure.
            server.countServerError();
            logLine(std::string("error while sending a history: ") + e.what());
            return false;
        }
        return sink.write(part.data(), part.size());
    });
}

bool fromLoopback(const httplib::Request& req) {
    const auto& a = req.remote_addr;
    return a == "127.0.0.1" || a == "::1" || a == "::ffff:127.0.0.1";
}

// Host as a browser on this machine sends it for the sandbox's own port. A web page can make a
// local browser send requests to loopback, but not with these names unless it was loaded from
// them: a rebinding name of its own arrives as the Host.
bool loopbackHost(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name + suffix) return true;
    return false;
}

// The sandbox's own pages hand out codes in clear: for a person or a test on this machine only.
httplib::Server::Handler loopbackOnly(const Server& server, httplib::Server::Handler handler) {
    return [&server, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (!fromLoopback(req)) {
            reply(res, 403, genericRefusal("Chỉ truy cập được từ máy cục bộ"));
            return;
        }
        if (!loopbackHost(req.get_header_value("Host"), server.httpPort())) {
            reply(res, 403, genericRefusal("Chỉ truy cập được qua 127.0.0.1, localhost hoặc [::1] và cổng của sandbox"));
            return;
        }
        handler(req, res);
    };
}

nlohmann::json messagesJson(const std::vector<OutboxMessage>& messages) {
    auto list = nlohmann::json::array();
    for (const auto& m : messages)
        list.push_back({{"id", m.id}, {"created_at", m.createdAt}, {"phone", m.phone}, {"kind", m.kind},
                        {"code", m.code}, {"text", m.text}});
    return {{"messages", list}};
}

void common(Server& server, httplib::Server& s) {
    s.set_exception_handler([&server](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        server.countServerError();
        std::string what = "unknown";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        logLine("error on " + req.path + ": " + what);
        reply(res, 500, genericRefusal("Lỗi máy chủ, vui lòng thử lại sau"));
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        res.set_content(Routes::refusalBody(res.status), kJson);
    });
    if (!server.options().quiet) {
        // Paths and statuses only: every credential travels in the body, which is never logged.
        s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            logLine(req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }
}

}  // namespace

std::string Routes::refusalBody(int status) {
    std::string message = "Lỗi yêu cầu";
    switch (status) {
        case 404: message = "Không tìm thấy chức năng"; break;
        case 405: message = "Phương thức không được hỗ trợ"; break;
        case 408: message = "Yêu cầu gửi quá chậm"; break;
        case 413: message = "Dữ liệu yêu cầu quá lớn"; break;
        case 414: message = "Địa chỉ yêu cầu quá dài"; break;
        case 431: message = "Phần đầu yêu cầu quá lớn"; break;
        default: break;
    }
    return genericRefusal(message).dump();
}

void Routes::install(Server& server, httplib::Server& http, httplib::Server& tls) {
    common(server, http);
    common(server, tls);
    Accounts& accounts = server.accounts();
    Payments& payments = server.payments();

    int ios = server.options().versionIos;
    http.Get(kGeneral + "/version", [ios](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"ios", ios}});
    });
    http.Post(kGeneral + "/version", [](const httplib::Request&, httplib::Response& res) {
        reply(res, 405, genericRefusal("Phương thức không được hỗ trợ, hãy dùng GET"));
    });

    auto d = driverRefusal();
    post(http, kDriver + "/register", d, [&](Body& b) { return accounts.registerAccount(b); });
    post(http, kDriver + "/activate", d, [&](Body& b) { return accounts.activate(b); });
    post(http, kDriver + "/resendactivecode", d, [&](Body& b) { return accounts.resendActiveCode(b); });
    post(http, kDriver + "/login", d, [&](Body& b) { return accounts.login(b); });
    post(http, kDriver + "/checkaccount", d, [&](Body& b) {
        auto r = accounts.checkAccount(b);
        if (!r.contains("AccountID")) r["AccountID"] = 0;
        // Password recovery begins with this check and then asks for the code the phone was
        // texted: an activated account gets a recovery OTP in the outbox.
        else if (r["AccountID"].is_number_integer() && r["AccountID"].get<std::int64_t>() > 0)
            accounts.issueOtp(b.text("AccountName"));
        return r;
    });
    post(http, kDriver + "/getaccount", d, [&](Body& b) { return accounts.getAccount(b); });
    post(http, kDriver + "/reset", d, [&](Body& b) { return accounts.reset(b); });
    post(http, kDriver + "/changepass", d, [&](Body& b) { return accounts.changePass(b); });
    post(http, kDriver + "/history", historyRefusal(),
         [&](Body& b, httplib::Response& res) { answerHistory(server, payments.history(b), res); });

    const Refusal t = taxiRefusal;  // the taxi bases' own envelope
    post(http, kTaxi + "/checkaccountinfo", t, [&](Body& b) { return payments.checkAccountInfo(b); });
    post(http, kTaxi + "/login", t, [&](Body& b) { return payments.customerLogin(b); });
    post(http, kTaxi + "/payment", t, [&](Body& b) { return payments.payment(b); });
    post(tls, kTaxi + "/paymentqrontime", t, [&](Body& b) { return payments.paymentOneTime(b); });
    // A one-time code must never cross the network in clear.
    http.Post(kTaxi + "/paymentqrontime", [](const httplib::Request&, httplib::Response& res) {
        reply(res, 403, taxiRefusal("Chức năng này chỉ dùng qua kết nối bảo mật (HTTPS)"));
    });

    // The stand-in for the SMS gateway: loopback only, the codes are in clear here.
    Outbox& outbox = server.outbox();
    http.Get("/sandbox/outbox", loopbackOnly(server, [&outbox](const httplib::Request& req, httplib::Response& res) {
        int limit = 50;
        if (req.has_param("limit")) {
            try {
                limit = std::clamp(std::stoi(req.get_param_value("limit")), 1, 1000);
            } catch (const std::exception&) {
                reply(res, 400, genericRefusal("Tham số limit không hợp lệ"));
                return;
            }
        }
        auto messages = req.has_param("phone") ? outbox.forPhone(req.get_param_value("phone"), limit)
                                               : outbox.latest(limit);
        reply(res, 200, messagesJson(messages));
    }));
    // Account pictures. The name is checked against a strict pattern, so it can never leave the folder.
    auto pictures = avatarDir(server.options().dataDir);
    http.Get(std::string(kAvatarPath) + "([^/]+)", loopbackOnly(server, [pictures](const httplib::Request& req,
                                                                             httplib::Response& res) {
        std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
        std::error_code ec;
        std::uintmax_t size = 0;
        std::ifstream in;
        if (isAvatarName(name)) {
            size = std::filesystem::file_size(pictures / name, ec);
            if (!ec && size <= kMaxPicture) in.open(pictures / name, std::ios::binary);
        }
        std::string bytes(in.is_open() ? static_cast<std::size_t>(size) : 0, '\0');
        if (in.is_open()) in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!in.is_open() || !in) {  // a stream never opened reads as good
            reply(res, 404, genericRefusal("Không tìm thấy ảnh"));
            return;
        }
        res.status = 200;
        res.set_content(bytes, "image/png");
    }));
    http.Post("/sandbox/otp", loopbackOnly(server, [&accounts](const httplib::Request& req, httplib::Response& res) {
        // A form or plain text is what a page can post without asking the browser first.
        if (!isJson(req)) {
            reply(res, 415, driverReply(code::BadRequest, kNeedsJson));
            return;
        }
        std::string error;
        auto body = Body::parse(req.body, error);
        std::string name = body ? body->text("AccountName") : std::string();
        if (!body || !body->ok()) {
            reply(res, 400, driverReply(code::BadRequest, body ? body->error() : error));
            return;
        }
        auto otp = accounts.issueOtp(name);
        if (!otp) {
            reply(res, 404, driverReply(code::Refused, "Không tìm thấy tài khoản đã kích hoạt với số này"));
            return;
        }
        auto r = driverReply(code::Ok, "Mã OTP đã được gửi (xem hộp thư sandbox)");
        r["Otp"] = *otp;
        reply(res, 200, r);
    }));
}

}  // namespace sandbox
