#pragma once

class QQmlEngine;

namespace kw {

// Makes the chat page's QML module, Kelwick.Chat, importable by an engine
// that already knows the design system's, and gives it the "chat" image
// provider of the character's pictures.
void prepareChatEngine(QQmlEngine& engine);

}  // namespace kw
