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

#include "correspondence/activity_processing.h"
#include "correspondence/mail_send.h"

namespace zor {

// The channels of the processing: each type to its sending routine.
class ClinicChannels final : public ActivityChannels {
public:
    ChannelResult email(Context& cx, ActivityRun& run) override;
    ChannelResult sms(Context& cx, ActivityRun& run) override;
    ChannelResult letter(Context& cx, ActivityRun& run) override;
};

class ClinicServices {
public:
    explicit ClinicServices(MailRouteOptions options = {}, std::unique_ptr<MailClient> client = nullptr);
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
