#include "core/form/ServiceTexts.h"

#include "core/settings/SystemSettings.h"
#include "core/system/SystemWords.h"

namespace tavrine {

std::string serviceConnectedText() {
    return "サービスに接続しました";
}

std::string serviceRunsText() {
    return "サービスが動作中です";
}

std::string serviceLostText(const std::string& reason) {
    return "[Error]サービスに接続できません。再接続を試みます。(" + reason + ")";
}

std::string serviceRunAskedText() {
    return "サービスに時刻合せを依頼しました";
}

std::string serviceRunPendingText() {
    return "サービスの時刻合せの結果を待っています";
}

std::string serviceRefusalText(ServiceRefusal refusal, const std::string& message) {
    switch (refusal) {
    case ServiceRefusal::Busy:
        return "[Busy]サービスは時刻合せ中か、合せた直後です。しばらく後でどうぞ。(" + message +
               ")";
    case ServiceRefusal::Forbidden:
        return "[Forbidden]時刻合せを依頼できるのはグループ tavrine のメンバーだけです。(" +
               message + ")";
    case ServiceRefusal::Other:
        // Other leaves the switch for the general refusal below, so a value matching none of the
        // cases would still get a text.
        break;
    }
    return "[Error]サービスが依頼を断りました。(" + message + ")";
}

std::string serviceDeniedText() {
    return "サービスがありますが、このユーザーはグループ tavrine のメンバーではありません。"
           "単独で動作します";
}

std::string serviceSettingsTip() {
    return "管理者の設定です (" + systemPlaces().settingsFile + ")";
}

std::string serviceLogText() {
    return std::string("ログはサービスが記録しています (") + systemWords().serviceLogsPlace + ")";
}

} // namespace tavrine
