#include "YMR_Framework/KvoDocument.h"

namespace kvo {

KvoDocument::KvoDocument(std::wstring path) : m_path(std::move(path)) {}

KvoDocument::~KvoDocument() = default;

} // namespace kvo
