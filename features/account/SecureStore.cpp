#include "features/account/SecureStore.h"

#include "support/localization/Localization.h"

namespace kw {

NativeError SecureStore::timeoutError() {
  return NativeError(L("Keychain 操作超时；请处理系统授权提示后重试。保存或删除的结果需要重新读取确认。"));
}

Clock::Duration SecureStore::limit(double timeout) {
  // NaN and anything below a millisecond give the shortest wait.
  return durationFromSeconds(timeout >= 0.001 ? timeout : 0.001);
}

}  // namespace kw
