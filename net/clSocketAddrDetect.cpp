#include "net/clSocketAddrDetect.h"

#include "platform/Resolver.h"

clSocketAddrDetect::AddrList clSocketAddrDetect::Get(const clString &Text, clString &Host, uint16_t &usPort)
{
    const clString Service = Split(Text, Host, usPort);
    return Get(Host.c_str(), Service.c_str());
}

clSocketAddrDetect::AddrList clSocketAddrDetect::Get(const char *cpHost, const char *cpService)
{
    std::vector<platform::ResolvedAddress> Answers;
    std::string strError;
    const int iCode = platform::ResolveAddresses(cpHost, cpService, AF_UNSPEC, true, Answers, strError);
    if (iCode != 0 || Answers.empty())
        throw clXSocketAddr("clSocketAddrDetect::Get(): getaddrinfo()", iCode, nullptr);
    return Collect(Answers);
}

clString clSocketAddrDetect::Split(const clString &Text, clString &Host, uint16_t &usPort)
{
    clString HostText;
    clString PortText("0");
    const int32_t iColon = Text.Find(':');
    if (iColon == 0)
        throw clXSocketAddr("clSocketAddrDetect::Get(): syntax error");
    if (iColon > 0)
    {
        HostText = Text.SubString(0, uint32_t(iColon));
        if (uint64_t(iColon) + 1 < Text.GetLength())
            PortText = Text.SubString(uint32_t(iColon) + 1);
        else
            PortText.Clear();
    }
    else
    {
        HostText = Text;
    }
    Host = HostText;
    usPort = uint16_t(PortText.ToUInt());
    return PortText;
}

clSocketAddrDetect::AddrList clSocketAddrDetect::Collect(const std::vector<platform::ResolvedAddress> &Answers)
{
    AddrList List;
    clString LastKept;
    for (const platform::ResolvedAddress &Answer : Answers)
    {
        std::unique_ptr<clSocketAddr> pAddr;
        if (Answer.iFamily == AF_INET)
            pAddr = std::make_unique<clSocketAddrIPv4>();
        else if (Answer.iFamily == AF_INET6)
            pAddr = std::make_unique<clSocketAddrIPv6>();
        else
            continue;
        pAddr->Set(Answer.Addr.empty() ? nullptr : reinterpret_cast<const sockaddr *>(Answer.Addr.data()),
                   socklen_t(Answer.Addr.size()));
        const clString Text = pAddr->AsStringPort();
        if (Text.Equals(LastKept))
            continue;
        LastKept = Text;
        List.push_back(std::move(pAddr));
    }
    return List;
}
