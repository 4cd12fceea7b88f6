#include "kernel/base/CdnDataRejectedNotifier.h"

#include "framework/CdnMessageServer.h"

namespace zp {
inline namespace kernel_base {

namespace {
CdnString RejectedText(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }
}  // namespace

CdnDataRejectedNotifier::CdnDataRejectedNotifier(const CdnDataControl& record)
    : CdnNotifier(kType, 0),
      m_recordSubId(record.GetIndex()),
      m_itemId(record.GetCommandId()),
      m_parameter(record.GetParameter()) {}

CdnDataRejectedNotifier::~CdnDataRejectedNotifier() = default;

void CdnDataRejectedNotifier::SetMinIntMessage(const CdnString& label, int minimum) {
  m_message.Format(RejectedText(1000000), label, minimum);
}

void CdnDataRejectedNotifier::SetAboveMessage(const CdnString& label, double bound) {
  m_message.Format(RejectedText(1000001), label, bound);
}

void CdnDataRejectedNotifier::SetBelowMessage(const CdnString& label, double bound) {
  m_message.Format(RejectedText(1000003), label, bound);
}

void CdnDataRejectedNotifier::SetIntRangeMessage(const CdnString& label, int minimum, int maximum) {
  m_message.Format(RejectedText(1000004), label, minimum, maximum);
}

void CdnDataRejectedNotifier::SetRangeMessage(const CdnString& label, double minimum, double maximum) {
  m_message.Format(RejectedText(1000005), label, minimum, maximum);
}

void CdnDataRejectedNotifier::SetReservedMessage(const CdnString& name) {
  m_message.Format(RejectedText(1000017), name);
}

}  // namespace kernel_base
}  // namespace zp
