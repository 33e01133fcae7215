// Screenshots of the check-in form at 1280 x 1024 under the offscreen
// platform, for a person to look at: each page, the confirmation form and
// the who-to-see page in both its displays (and the assessment display
// with five, six and eight practitioners and with nobody on duty), the
// surname page with a thirty-letter surname, as PNG files in
// <build>/screenshots/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include "checkin/checkin_test_data.h"
#include "checkin/qt/checkin_form.h"
#include "foundation/qt/qt_app.h"

namespace zor::checkin::qt {
namespace {

using runtime::Date;
using runtime::Value;

class CheckinScreenshots : public testing::CheckinDataTest {
protected:
    CheckinScreenshots() {
        zor::test::ensureQtApp();
        addClient("00003ABC123", "Mary", "O'Brien", Date::fromYmd(1990, 1, 20));
        addClient("00004ABC123", "Peter", "Jones", Date::fromYmd(1975, 5, 1));
        addClient("00005ABC123", "Anne", "Jones", Date::fromYmd(1975, 5, 2));
        addUser("ALAN", "YES", "Physiotherapist");
        addUser("BOB SMITH", "YES", "Osteopath");
        addUser("CHRIS", "YES", "Chiropractor");
        addUser("SALLY", "YES", "Sports Therapist");
        writeOnDuty({{"ALAN", "1"}, {"BOB SMITH", "1"}, {"CHRIS", "1"}, {"SALLY", "1"}});
        int n = 0;
        for (const char* name : {"Mr Tom Brown", "Mrs Kate Lee"})
            cx.db.execute("INSERT INTO main.appointm (aptindex, clientname, date, time, arrived) VALUES "
                          "(:k, :n, :d, :t, 1)",
                          {{"k", Value("K" + std::to_string(++n))},
                           {"n", Value(name)},
                           {"d", Value(Date::fromYmd(2024, 3, 15))},
                           {"t", Value(n == 1 ? "09:05:00" : "09:12:00")}});
        dir = QStringLiteral(ZOR_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
    }

    void save(QWidget& w, const QString& name) {
        QPixmap pm = w.grab();
        EXPECT_EQ(pm.size(), QSize(1280, 1024)) << name.toStdString();
        QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
        // Not a blank picture: more than its background shows above the summary strip.
        QImage img = pm.toImage();
        int differing = 0;
        for (int y = 0; y < 760; y += 8)
            for (int x = 0; x < 1280; x += 8) differing += img.pixel(x, y) != img.pixel(5, 5);
        EXPECT_GT(differing, 100) << name.toStdString();
    }

    // An unidentified patient "ZED" from the welcome page to the closing
    // page, answering the assessment question with `answer`.
    static void checkInUnidentified(CheckinFlow& f, const char* answer) {
        f.touchWelcome();
        for (char c : std::string("ZED")) f.typeKey(TypedName::Surname, std::string(1, c));
        f.next();
        f.next();
        f.chooseReason(answer);
    }

    QString dir;
};

TEST_F(CheckinScreenshots, EveryPageAndTheConfirmation) {
    FormHooks hooks;
    CheckinForm form(cx, settings, hooks);
    form.resize(1280, 1024);
    form.show();
    CheckinFlow& f = form.flow();
    save(form, QStringLiteral("page1-welcome"));
    f.touchWelcome();
    for (char c : std::string("JONES")) f.typeKey(TypedName::Surname, std::string(1, c));
    save(form, QStringLiteral("page2-surname"));
    f.next();
    for (char c : std::string("AN")) f.typeKey(TypedName::Firstname, std::string(1, c));
    save(form, QStringLiteral("page3-firstname"));
    f.backKey(TypedName::Firstname);
    f.backKey(TypedName::Firstname);
    f.next();
    ASSERT_EQ(f.page(), kMonthPage);
    save(form, QStringLiteral("page4-month"));
    f.chooseMonth("May");
    ASSERT_EQ(f.page(), kDayPage);
    save(form, QStringLiteral("page5-day"));
    f.chooseDay("2");
    ASSERT_TRUE(f.confirmationOpen());
    save(form, QStringLiteral("confirmation"));
    f.answerConfirmation(true);
    ASSERT_EQ(f.page(), kReasonPage);
    save(form, QStringLiteral("page6-reason"));
    f.chooseReason("Yes");
    ASSERT_EQ(f.page(), kWhoToSeePage);
    save(form, QStringLiteral("page7-whotosee-assessment"));
    f.restart();
    checkInUnidentified(f, "No");
    ASSERT_EQ(f.page(), kWhoToSeePage);
    save(form, QStringLiteral("page7-whotosee-routine"));
}

// The assessment display with more practitioners than fit their names at
// full size, and with nobody on duty.
TEST_F(CheckinScreenshots, WhoToSeeManyAndNobody) {
    addUser("DANIEL REED", "YES", "Chiropractor");
    addUser("ELLA MORGAN", "YES", "Physiotherapist");
    writeOnDuty({{"ALAN", "1"}, {"BOB SMITH", "1"}, {"CHRIS", "1"}, {"DANIEL REED", "1"}, {"ELLA MORGAN", "1"}});
    for (const char* name : {"page7-whotosee-five", "page7-whotosee-nobody"}) {
        FormHooks hooks;
        CheckinForm form(cx, settings, hooks);
        form.resize(1280, 1024);
        form.show();
        checkInUnidentified(form.flow(), "Yes");
        ASSERT_EQ(form.flow().page(), kWhoToSeePage);
        save(form, QString::fromLatin1(name));
        writeOnDuty({});
    }
}

// The surname page with a surname as long as the box takes, and the
// who-to-see page with six and with eight practitioners (two rows).
TEST_F(CheckinScreenshots, LongSurnameAndTwoRowsOfPractitioners) {
    {
        FormHooks hooks;
        CheckinForm form(cx, settings, hooks);
        form.resize(1280, 1024);
        form.show();
        form.flow().touchWelcome();
        for (char c : std::string("WOLFESCHLEGELSTEINHAUSENBERGER")) form.flow().typeKey(TypedName::Surname, std::string(1, c));
        save(form, QStringLiteral("page2-surname-thirty-letters"));
        form.flow().next();
        save(form, QStringLiteral("page3-firstname-thirty-letter-surname"));
    }
    const char* more[][2] = {{"DANIEL REED", "Chiropractor"}, {"ELLA MORGAN", "Physiotherapist"},
                             {"FIONA GRANT", "Physiotherapist"}, {"GEORGE MOSS", "Osteopath"},
                             {"HARRIET JONES-WHITTAKER", "Physiotherapist"}};
    for (const auto& u : more) addUser(u[0], "YES", u[1]);
    const struct {
        const char* picture;
        std::vector<std::pair<std::string, std::string>> onDuty;
    } cases[] = {
        {"page7-whotosee-six", {{"ALAN", "1"}, {"BOB SMITH", "1"}, {"CHRIS", "1"}, {"DANIEL REED", "1"},
                                {"ELLA MORGAN", "1"}, {"FIONA GRANT", "1"}}},
        {"page7-whotosee-eight", {{"ALAN", "1"}, {"BOB SMITH", "1"}, {"CHRIS", "1"}, {"DANIEL REED", "1"},
                                  {"ELLA MORGAN", "1"}, {"FIONA GRANT", "1"}, {"GEORGE MOSS", "1"},
                                  {"HARRIET JONES-WHITTAKER", "1"}}},
    };
    for (const auto& c : cases) {
        writeOnDuty(c.onDuty);
        FormHooks hooks;
        CheckinForm form(cx, settings, hooks);
        form.resize(1280, 1024);
        form.show();
        checkInUnidentified(form.flow(), "Yes");
        ASSERT_EQ(form.flow().page(), kWhoToSeePage);
        save(form, QString::fromLatin1(c.picture));
    }
    // The eight on a screen of 1024 x 768, where the page is lower than designed.
    FormHooks hooks;
    CheckinForm form(cx, settings, hooks);
    form.resize(1024, 768);
    form.show();
    checkInUnidentified(form.flow(), "Yes");
    ASSERT_EQ(form.flow().page(), kWhoToSeePage);
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/page7-whotosee-eight-1024x768.png")));
}

}  // namespace
}  // namespace zor::checkin::qt
