/*
 * Stores an error message both wide and as UTF-8.
 */
#include "YMR_Data/LandXML/LandXMLObjects.h"

#include "YMR_Core/StringUtils.h"

namespace LX {

// m_message must stay declared before m_utf8, which is converted from it.
Exception::Exception(std::wstring message) : m_message(std::move(message)), m_utf8(kvo::W2U(m_message)) {}

} // namespace LX
