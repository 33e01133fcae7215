/*
 * Passes activities on to the e-mail, SMS or letter routine, giving only the SMS one its stored
 * options, and installs the mail routes as the run's sender.
 */
#include "correspondence/clinic_services.h"

#include "correspondence/channel_email.h"
#include "correspondence/channel_letter.h"
#include "correspondence/channel_sms.h"
#include "foundation/context.h"

namespace zor {

ChannelResult ClinicChannels::email(Context& cx, ActivityRun& run) { return emailchannel(cx, run); }
ChannelResult ClinicChannels::sms(Context& cx, ActivityRun& run) { return smschannel(cx, run, sms_); }
ChannelResult ClinicChannels::letter(Context& cx, ActivityRun& run) { return letterchannel(cx, run); }

ClinicServices::ClinicServices(MailRouteOptions mail, SmsChannelOptions sms, std::unique_ptr<MailClient> client)
    : mail_(std::move(mail), std::move(client)), channels_(std::move(sms)) {}

// The context gets the address of a member, so this object must outlive its use.
void ClinicServices::attach(Context& cx) { cx.mail = &mail_; }

}  // namespace zor
