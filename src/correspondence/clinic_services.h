// What the clinic program's start-up attaches to its run beyond the
// foundation's defaults: the mail routes as the run's mail sender
// (cx.mail), and the activity channels that the processing hands an
// activity to (e-mail, SMS and letter). The kiosk attaches neither: it
// sends no mail, so its run keeps the NoMailRoute of foundation/mail.h.
//
//   ClinicServices services;          // lives as long as the run's Context
//   services.attach(cx);
//   PROCESSACTIVITY(cx, services.channels(), key);
#pragma once

#include <memory>

#include "correspondence/activity_processing.h"
#include "correspondence/channel_sms.h"
#include "correspondence/mail_send.h"

namespace zor {

// The channels of the processing: each type to its sending routine.
class ClinicChannels final : public ActivityChannels {
public:
    explicit ClinicChannels(SmsChannelOptions sms = {}) : sms_(std::move(sms)) {}
    ChannelResult email(Context& cx, ActivityRun& run) override;
    ChannelResult sms(Context& cx, ActivityRun& run) override;
    ChannelResult letter(Context& cx, ActivityRun& run) override;

private:
    SmsChannelOptions sms_;
};

class ClinicServices {
public:
    // `mail`: the routes' certificates, time-outs and queue; `sms`: the
    // gateway post's; `client`: the Outlook route's mail class (the
    // system's sendmail program when none is given).
    explicit ClinicServices(MailRouteOptions mail = {}, SmsChannelOptions sms = {},
                            std::unique_ptr<MailClient> client = nullptr);
    ClinicServices(const ClinicServices&) = delete;
    ClinicServices& operator=(const ClinicServices&) = delete;

    // Makes the mail routes the run's sender.
    void attach(Context& cx);

    MailRoutes& mail() { return mail_; }
    ActivityChannels& channels() { return channels_; }

private:
    MailRoutes mail_;
    ClinicChannels channels_;
};

}  // namespace zor
