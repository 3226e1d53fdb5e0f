#include "tools/uigallery/ComposerScenes.h"

#include <utility>

namespace kw {
namespace {

using Reading = NativeChatComposerReading;

std::string byLanguage(const std::string& language, std::string zh, std::string en, std::string ja) {
  return language == "en-US" ? std::move(en) : language == "ja-JP" ? std::move(ja) : std::move(zh);
}

ComposerGalleryScene scene(std::string name, std::function<void(Reading&, const std::string&)> edit) {
  return {std::move(name), 480, 720, [edit = std::move(edit)](testing::FakeChatStores& stores, const std::string& language) {
            stores.composer.change([&](Reading& r) { edit(r, language); });
          }};
}

ModelSharingConsent notYetAgreed() { return {"g1", 3, false}; }

}  // namespace

const std::vector<ComposerGalleryScene>& composerGalleryScenes() {
  static const std::vector<ComposerGalleryScene> scenes = {
      scene("composer-empty", [](Reading&, const std::string&) {}),
      scene("composer-text",
            [](Reading& r, const std::string& language) {
              r.chatDraft = byLanguage(language, "中午一起吃饭吗？", "Lunch together today?", "今日のお昼、一緒に食べない？");
            }),
      scene("composer-busy", [](Reading& r, const std::string&) { r.isBusy = true; }),
      scene("composer-recording", [](Reading& r, const std::string&) { r.recording = true; }),
      scene("composer-consent",
            [](Reading& r, const std::string&) {
              r.modelSharingConsent = notYetAgreed();
              r.selfHostedEdition = false;
            }),
      scene("composer-consent-self-hosted",
            [](Reading& r, const std::string&) {
              r.modelSharingConsent = notYetAgreed();
              r.selfHostedEdition = true;
            }),
      scene("composer-failure", [](Reading& r, const std::string&) { r.chatFailureCode = "backend_unreachable"; }),
      scene("composer-reference",
            [](Reading& r, const std::string& language) {
              r.chatReference = NativeChatReference::make(
                  byLanguage(language, "周报草稿", "Weekly report draft", "週報の下書き"),
                  byLanguage(language,
                             "本周完成了登录流程的重写，修复了同步时偶发的重复记录。下周计划把设置页拆成独立窗口，"
                             "并补上离线时的提示。还有两个问题等设计确认：头像裁切和深色模式下的对比度。",
                             "This week the sign-in flow was rewritten and an occasional duplicate record during sync "
                             "was fixed. Next week the settings page moves into its own window and an offline notice "
                             "is added. Two questions wait for design: avatar cropping and contrast in dark mode.",
                             "今週はサインインの流れを書き直し、同期時にまれに起きる記録の重複を直しました。来週は設定"
                             "ページを別ウィンドウに分け、オフライン時の案内を加える予定です。アバターの切り抜きとダーク"
                             "モードのコントラストの 2 点がデザインの確認待ちです。"),
                  {}, r.dataGeneration);
            }),
      scene("composer-five-lines",
            [](Reading& r, const std::string& language) {
              r.chatDraft = byLanguage(language, "第一行\n第二行\n第三行\n第四行\n第五行", "One\nTwo\nThree\nFour\nFive",
                                       "一行目\n二行目\n三行目\n四行目\n五行目");
            }),
  };
  return scenes;
}

}  // namespace kw
