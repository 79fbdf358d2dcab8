#include <gmock/gmock.h>

#include "plugin/CookieMask.h"

TEST(CookieMask, HidesTheCookieInEveryShapeAndNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a":1,"authCookieValue":"S","b":"é"})", R"({"a":1,"authCookieValue":"***","b":"é"})"},
        {R"({"AUTHCOOKIEVALUE":1,"auth\u0043ookieValue":{"x":"S"},"authCookieValue\u0000x":["S"]})",
         R"({"AUTHCOOKIEVALUE":"***","authCookieValue":"***","authCookieValue":"***"})"},
        {R"([[{"x":{"authCookieValue":"S\"S"}},2]])", R"([[{"x":{"authCookieValue":"***"}},2]])"},
        {"{ \"authCookieName\": \"sid\" }\r\n", R"({ "authCookieName": "sid" })"},
        {R"({"a":1},"authCookieValue":"S"})", R"({"a":1}<withheld>)"},
        {R"("authCookieValue":"S")", "<withheld>"},
        {R"({"data":"{\"AuthCookieValue\":\"S\"}"})", R"({"data":"***"})"},
        {R"({"authCookieValue":"S"S"})", "<withheld>"},
        {"", "<withheld>"},
    };
    for (const auto& [payload, printed] : cases) {
        EXPECT_EQ(MaskCookie(payload), printed);
    }
}
