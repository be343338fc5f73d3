/*
 * Puts a recorder in front of QTarvanelEngine, so that a test can read which calls the engine got
 * and decide how they are answered. The overrides, apart from WriterGetSplices, hand Command their
 * name, their arguments as text and a lambda making the base class's call. Note appends name and
 * text to vecCalls and looks the name up in mapAnswers: no entry lets the engine run, an entry
 * with refusal text throws, and another supplies the answer. Skip, Refuse and RunEngine edit those
 * entries, FeedStatus queues records for GetStatus, and Reset undoes them all. Mtx guards the
 * record, the answers and the queue.
 */
#include "tests/gui/RecordingEngine.h"

#include <charconv>
#include <cstdint>

#include "system/clXmlElement.h"

namespace
{

// Turns one argument into the text kept in the record, the branch being chosen at compile time
// from its exact type. The last branch depends on T, so it stops the build only when a method
// passes a type not listed here; a new argument type needs a branch of its own first.
template <class T> std::string argText(const T &Value)
{
    // bool has to be tested before the integral types, as it is one of them: behind that branch
    // true would be recorded as "1".
    if constexpr (std::is_same_v<T, bool>)
        return Value ? "true" : "false";
    else if constexpr (std::is_integral_v<T>)
        return std::to_string(+Value);
    else if constexpr (std::is_floating_point_v<T>)
    {
        // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters,
        // so 32 are enough.
        char cBuffer[32];
        // to_chars writes the shortest text that reads back as the same value, whatever the
        // locale: -6.0 becomes "-6" and 0.5 becomes "0.5". It adds no terminating zero, so the
        // string is cut at Result.ptr.
        const auto Result = std::to_chars(cBuffer, cBuffer + sizeof(cBuffer), Value);
        return std::string(cBuffer, Result.ptr);
    }
    else if constexpr (std::is_same_v<T, const char *>)
        return Value != nullptr ? "\"" + std::string(Value) + "\"" : "null";
    else if constexpr (std::is_same_v<T, clString>)
        return "\"" + std::string(Value.c_str()) + "\"";
    else if constexpr (std::is_same_v<T, const clXmlElement *>)
        return Value != nullptr ? "<" + std::string(Value->strName.c_str()) + ">" : "null";
    else if constexpr (std::is_same_v<T, clXmlElement>)
        return "<" + std::string(Value.strName.c_str()) + ">";
    else if constexpr (std::is_same_v<T, clSplice>)
        return "\"" + std::string(Value.path.c_str()) + "\"";
    else if constexpr (std::is_same_v<T, clAlloc>)
        return std::to_string(Value.GetSize()) + " bytes";
    else
        static_assert(sizeof(T) == 0, "no text for this argument type");
}

// Joins the texts of the arguments in the order given, so -6.5, false, true becomes "-6.5, false,
// true". The fold over the comma operator runs strictly from left to right.
template <class... Arg> std::string Args(const Arg &...Values)
{
    // Being empty marks the first argument, which gets no separator. This works because argText
    // gives at least one character for every type: even an empty string is recorded as its two
    // quotes.
    std::string strArgs;
    ((strArgs += (strArgs.empty() ? "" : ", ") + argText(Values)), ...);
    return strArgs;
}

} // namespace

// The base is constructed first, and a virtual call made during that time reaches the base's own
// version, so it leaves nothing in the record.
clRecordingEngine::clRecordingEngine(clXmlElement *pEngineElement)
    : QTarvanelEngine(pEngineElement), idOwner(std::this_thread::get_id())
{
}

// The stop has to come in this body. Once the body ends, Mtx, vecCalls and the other members are
// destroyed before the base's destructor runs, and a call reaching an override then would find
// them gone.
clRecordingEngine::~clRecordingEngine()
{
    StopForDestruction();
}

// The record in order of arrival, each call as name(arguments), for example SetRepeat(1) or
// Stop(). The result is a copy made under the lock, so a test can walk through it while other
// threads go on adding calls. callsNamed relies on the opening bracket to tell Stop( from
// StopIdle(.
std::vector<std::string> clRecordingEngine::Calls() const
{
    std::lock_guard<std::mutex> Lock(Mtx);
    std::vector<std::string> vecTexts;
    for (const auto &Call : vecCalls)
        vecTexts.push_back(Call.first + "(" + Call.second + ")");
    return vecTexts;
}

// Compares whole names, so "Stop" does not bring StopIdle. Overloads share a name and come back
// together, in order of arrival; the result is empty when there was no such call.
std::vector<std::string> clRecordingEngine::CallsOf(const std::string &strName) const
{
    std::lock_guard<std::mutex> Lock(Mtx);
    std::vector<std::string> vecTexts;
    for (const auto &Call : vecCalls)
        if (Call.first == strName)
            vecTexts.push_back(Call.first + "(" + Call.second + ")");
    return vecTexts;
}

// Empties the record only: the answers set and the status records still queued stay in force.
void clRecordingEngine::ClearCalls()
{
    std::lock_guard<std::mutex> Lock(Mtx);
    vecCalls.clear();
}

// Stores an answer without refusal text, replacing an earlier one for the same name. Note then
// still records the call but reports it as answered. The name must be spelt as the override passes
// it, and it covers all overloads of that name.
void clRecordingEngine::Skip(const std::string &strName)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    mapAnswers[strName] = Reply{};
}

// Makes calls of strName throw clXTarvanelEngine with strText. The entry is not used up by a call:
// it holds until it is replaced or erased. An empty strText refuses nothing, because Note takes a
// Reply without text for an ordinary answer.
void clRecordingEngine::Refuse(const std::string &strName, const std::string &strText)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    mapAnswers[strName] = Reply{{}, strText};
}

// Back to the starting state, in which a name has no entry and Note leaves the call to the engine.
// Erasing a name that has no entry does nothing.
void clRecordingEngine::RunEngine(const std::string &strName)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    mapAnswers.erase(strName);
}

// Queues a copy of Record, first in, first out. With two records fed, the next two GetStatus calls
// to reach the queue take them in that order and the third gets the engine's own status.
void clRecordingEngine::FeedStatus(const clEngineStatus &Record)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    dequeFed.push_back(Record);
}

// Brings engine and recorder back to a common start between uses. The answers go first, so that
// none of them can refuse or replace a call made by the steps that follow.
void clRecordingEngine::Reset()
{
    {
        // The lock ends with this block. Note locks Mtx as well, and std::mutex is not recursive,
        // so holding it across the engine calls below would block for good if one of them came
        // back through an override.
        std::lock_guard<std::mutex> Lock(Mtx);
        mapAnswers.clear();
        dequeFed.clear();
    }
    SetState(ENGINE_STOPPED);
    // Mode and transport are set back only when there is an output engine; without one these two
    // steps are left out.
    if (GetOutputEngine() != nullptr)
    {
        // Naming the base class bypasses the overrides of this class, so these two calls are
        // themselves neither recorded nor answered.
        QTarvanelEngine::SetMode(0u);
        QTarvanelEngine::SetTransport(0, "");
    }
    // Comes last so that calls recorded during the steps above do not show up in the next test's
    // list.
    ClearCalls();
}

// Records one call and finds its answer. False means that the engine is to run, with Answered
// untouched; true means that Answered holds the value to give back. A refusal leaves as an
// exception, and the lock guard releases Mtx on that way too.
bool clRecordingEngine::Note(const char *cpName, std::string strArgs, std::any &Answered)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    // Recorded before the answer is looked up, so refused and skipped calls are in the list as
    // well.
    vecCalls.emplace_back(cpName, std::move(strArgs));
    const auto It = mapAnswers.find(cpName);
    if (It == mapAnswers.end())
        return false;
    // Refusal text takes precedence over a value held in the same Reply.
    if (!It->second.strRefusal.empty())
        throw clXTarvanelEngine(It->second.strRefusal);
    // Copied, not moved, as the same entry has to serve later calls of this name.
    Answered = It->second.Value;
    return true;
}

// Gives out a fed record if one is waiting, else the engine's own status. An answer set for
// "GetStatus" is looked up before the queue, so a call answered that way uses up no fed record.
void clRecordingEngine::GetStatus(clEngineStatus *pStatus)
{
    Command<void>("GetStatus", {}, [&] {
        {
            // The lambda takes Mtx itself and so must run without it held. The inner block
            // releases it again before the engine is asked, since the engine may take its time or
            // come back through an override.
            std::lock_guard<std::mutex> Lock(Mtx);
            if (!dequeFed.empty())
            {
                *pStatus = dequeFed.front();
                // Each record is given once, and the engine is not asked for that call.
                dequeFed.pop_front();
                return;
            }
        }
        QTarvanelEngine::GetStatus(pStatus);
    });
}

// Written out because the gains arrive as a pointer and a count: two gains of -3 with bNotify set
// are recorded as SetChannelGains([-3, -3], 2, true).
void clRecordingEngine::SetChannelGains(const double *dpGainsDb, size_t sizeCount, bool bNotify)
{
    std::string strGains = "[";
    // The pointer is tested before an element is read, so a null one is recorded as "[]" with
    // sizeCount still shown behind it.
    for (size_t i = 0; dpGainsDb != nullptr && i < sizeCount; i++)
        strGains += (i > 0 ? ", " : "") + argText(dpGainsDb[i]);
    // Only the text copes with a null pointer here; the engine gets pointer and count just as the
    // caller gave them.
    Command<void>("SetChannelGains", strGains + "], " + Args(sizeCount, bNotify),
                  [&] { QTarvanelEngine::SetChannelGains(dpGainsDb, sizeCount, bNotify); });
}

// Goes through the steps by itself because it returns a reference to the caller's deque, and
// std::any can hold a deque but not a reference. On each path the result is what the caller passed
// in or what the engine returns for it.
std::deque<clSplice> &clRecordingEngine::WriterGetSplices(std::deque<clSplice> &Splices)
{
    // A call that does not come from outside goes straight to the engine, without a record and
    // without regard to any answer set.
    if (!FromOutside())
        return QTarvanelEngine::WriterGetSplices(Splices);
    std::any Answered;
    if (Note("WriterGetSplices", {}, Answered))
    {
        // The answer must hold exactly a std::deque<clSplice>; with any other content any_cast
        // throws std::bad_any_cast. It replaces what Splices held before.
        Splices = std::any_cast<std::deque<clSplice>>(Answered);
        return Splices;
    }
    // A named object, so that it lives until the engine's call in the return statement is over; an
    // unnamed temporary would end at its own semicolon.
    const InCommand Running;
    return QTarvanelEngine::WriterGetSplices(Splices);
}

// The pattern of the overrides below. The base class must be named inside the lambda: a plain
// Initialize would be dispatched to this override again and never end. Returning a void expression
// is allowed, which lets setters and getters share one form.
void clRecordingEngine::Initialize(const clString &strEngineType, bool bIdle)
{
    return Command<void>("Initialize", Args(strEngineType, bIdle),
                         [&] { return QTarvanelEngine::Initialize(strEngineType, bIdle); });
}

void clRecordingEngine::ReInitConvolution()
{
    return Command<void>("ReInitConvolution", {}, [&] { return QTarvanelEngine::ReInitConvolution(); });
}

void clRecordingEngine::SetSampleRate(uint32_t uRate)
{
    return Command<void>("SetSampleRate", Args(uRate), [&] { return QTarvanelEngine::SetSampleRate(uRate); });
}

// Queries pass through Command like the setters, so they can stand between the changes in Calls.
// CallsOf or callsNamed picks out the ones a test is about.
uint32_t clRecordingEngine::GetSampleRate()
{
    return Command<uint32_t>("GetSampleRate", {}, [&] { return QTarvanelEngine::GetSampleRate(); });
}

uint32_t clRecordingEngine::GetRequestedRate()
{
    return Command<uint32_t>("GetRequestedRate", {}, [&] { return QTarvanelEngine::GetRequestedRate(); });
}

uint32_t clRecordingEngine::GetChannels()
{
    return Command<uint32_t>("GetChannels", {}, [&] { return QTarvanelEngine::GetChannels(); });
}

void clRecordingEngine::SetBits(uint32_t uBits)
{
    return Command<void>("SetBits", Args(uBits), [&] { return QTarvanelEngine::SetBits(uBits); });
}

uint32_t clRecordingEngine::GetBits()
{
    return Command<uint32_t>("GetBits", {}, [&] { return QTarvanelEngine::GetBits(); });
}

// Shares the name "SetFilter" with the overload below, so one answer covers both. The record tells
// them apart by the number of ids: SetFilter(3, 5) here, SetFilter(3) there.
void clRecordingEngine::SetFilter(PcmFilterId iFilter1x, PcmFilterId iFilterNx)
{
    return Command<void>("SetFilter", Args(iFilter1x, iFilterNx),
                         [&] { return QTarvanelEngine::SetFilter(iFilter1x, iFilterNx); });
}

void clRecordingEngine::SetFilter(PcmFilterId iFilter)
{
    return Command<void>("SetFilter", Args(iFilter), [&] { return QTarvanelEngine::SetFilter(iFilter); });
}

// The two pointers only carry results and are left out of the record. They are filled inside the
// lambda, so nothing is written through them when the engine does not run.
void clRecordingEngine::GetFilters(PcmFilterId *ipFirst, PcmFilterId *ipSecond)
{
    return Command<void>("GetFilters", {}, [&] { return QTarvanelEngine::GetFilters(ipFirst, ipSecond); });
}

PcmFilterId clRecordingEngine::GetFilter()
{
    return Command<PcmFilterId>("GetFilter", {}, [&] { return QTarvanelEngine::GetFilter(); });
}

// As with SetFilter, both overloads go by one name and differ in the record only by one or two
// ids.
void clRecordingEngine::SetOversampling(SdmFilterId iFilter1x, SdmFilterId iFilterNx)
{
    return Command<void>("SetOversampling", Args(iFilter1x, iFilterNx),
                         [&] { return QTarvanelEngine::SetOversampling(iFilter1x, iFilterNx); });
}

void clRecordingEngine::SetOversampling(SdmFilterId iFilter)
{
    return Command<void>("SetOversampling", Args(iFilter), [&] { return QTarvanelEngine::SetOversampling(iFilter); });
}

void clRecordingEngine::GetOversamplings(SdmFilterId *ipFirst, SdmFilterId *ipSecond)
{
    return Command<void>("GetOversamplings", {}, [&] { return QTarvanelEngine::GetOversamplings(ipFirst, ipSecond); });
}

SdmFilterId clRecordingEngine::GetOversampling()
{
    return Command<SdmFilterId>("GetOversampling", {}, [&] { return QTarvanelEngine::GetOversampling(); });
}

void clRecordingEngine::SetDither(int32_t iDitherId)
{
    return Command<void>("SetDither", Args(iDitherId), [&] { return QTarvanelEngine::SetDither(iDitherId); });
}

int32_t clRecordingEngine::GetDither()
{
    return Command<int32_t>("GetDither", {}, [&] { return QTarvanelEngine::GetDither(); });
}

void clRecordingEngine::SetModulator(int32_t iModulatorId)
{
    return Command<void>("SetModulator", Args(iModulatorId),
                         [&] { return QTarvanelEngine::SetModulator(iModulatorId); });
}

int32_t clRecordingEngine::GetModulator()
{
    return Command<int32_t>("GetModulator", {}, [&] { return QTarvanelEngine::GetModulator(); });
}

const char *clRecordingEngine::GetModeName()
{
    return Command<const char *>("GetModeName", {}, [&] { return QTarvanelEngine::GetModeName(); });
}

const char *clRecordingEngine::GetFilterName()
{
    return Command<const char *>("GetFilterName", {}, [&] { return QTarvanelEngine::GetFilterName(); });
}

const char *clRecordingEngine::GetShaperName()
{
    return Command<const char *>("GetShaperName", {}, [&] { return QTarvanelEngine::GetShaperName(); });
}

void clRecordingEngine::SetConvolution(int32_t iEngine)
{
    return Command<void>("SetConvolution", Args(iEngine), [&] { return QTarvanelEngine::SetConvolution(iEngine); });
}

bool clRecordingEngine::SetAutoSDM(bool bAuto)
{
    return Command<bool>("SetAutoSDM", Args(bAuto), [&] { return QTarvanelEngine::SetAutoSDM(bAuto); });
}

bool clRecordingEngine::GetAutoSDM()
{
    return Command<bool>("GetAutoSDM", {}, [&] { return QTarvanelEngine::GetAutoSDM(); });
}

bool clRecordingEngine::SetMode(uint32_t uMode)
{
    return Command<bool>("SetMode", Args(uMode), [&] { return QTarvanelEngine::SetMode(uMode); });
}

uint32_t clRecordingEngine::GetMode()
{
    return Command<uint32_t>("GetMode", {}, [&] { return QTarvanelEngine::GetMode(); });
}

bool clRecordingEngine::GetSDM()
{
    return Command<bool>("GetSDM", {}, [&] { return QTarvanelEngine::GetSDM(); });
}

bool clRecordingEngine::FullSDM()
{
    return Command<bool>("FullSDM", {}, [&] { return QTarvanelEngine::FullSDM(); });
}

bool clRecordingEngine::SetTransportLocked(uint32_t uKind, const char *cpName)
{
    return Command<bool>("SetTransportLocked", Args(uKind, cpName),
                         [&] { return QTarvanelEngine::SetTransportLocked(uKind, cpName); });
}

// A null cpName is recorded as null without quotes and an empty one as "", so the two stay
// distinct. SetTransportLocked and SetTransportAny are names of their own, and an answer for
// "SetTransport" does not touch them.
bool clRecordingEngine::SetTransport(uint32_t uKind, const char *cpName)
{
    return Command<bool>("SetTransport", Args(uKind, cpName),
                         [&] { return QTarvanelEngine::SetTransport(uKind, cpName); });
}

bool clRecordingEngine::SetTransportAny(const char *cpName)
{
    return Command<bool>("SetTransportAny", Args(cpName), [&] { return QTarvanelEngine::SetTransportAny(cpName); });
}

uint32_t clRecordingEngine::GetTransportType()
{
    return Command<uint32_t>("GetTransportType", {}, [&] { return QTarvanelEngine::GetTransportType(); });
}

clString clRecordingEngine::GetTransportName()
{
    return Command<clString>("GetTransportName", {}, [&] { return QTarvanelEngine::GetTransportName(); });
}

void clRecordingEngine::SetDisplayMode(int32_t iMode)
{
    return Command<void>("SetDisplayMode", Args(iMode), [&] { return QTarvanelEngine::SetDisplayMode(iMode); });
}

// For ordinary values the record does not show which overload was called: both give
// SetDisplayMode(1). Only a negative mode differs: -1 stays -1 in the signed one and reads
// 4294967295 once converted for this one.
void clRecordingEngine::SetDisplayMode(uint32_t uMode)
{
    return Command<void>("SetDisplayMode", Args(uMode), [&] { return QTarvanelEngine::SetDisplayMode(uMode); });
}

int32_t clRecordingEngine::GetDisplayMode()
{
    return Command<int32_t>("GetDisplayMode", {}, [&] { return QTarvanelEngine::GetDisplayMode(); });
}

void clRecordingEngine::SetRepeat(int32_t iMode)
{
    return Command<void>("SetRepeat", Args(iMode), [&] { return QTarvanelEngine::SetRepeat(iMode); });
}

int32_t clRecordingEngine::GetRepeat()
{
    return Command<int32_t>("GetRepeat", {}, [&] { return QTarvanelEngine::GetRepeat(); });
}

void clRecordingEngine::SetRandom(bool bOn)
{
    return Command<void>("SetRandom", Args(bOn), [&] { return QTarvanelEngine::SetRandom(bOn); });
}

bool clRecordingEngine::GetRandom()
{
    return Command<bool>("GetRandom", {}, [&] { return QTarvanelEngine::GetRandom(); });
}

void clRecordingEngine::SetFreeRunning(bool bOn)
{
    return Command<void>("SetFreeRunning", Args(bOn), [&] { return QTarvanelEngine::SetFreeRunning(bOn); });
}

bool clRecordingEngine::GetFreeRunning()
{
    return Command<bool>("GetFreeRunning", {}, [&] { return QTarvanelEngine::GetFreeRunning(); });
}

void clRecordingEngine::SetAdaptiveVolume(bool bOn)
{
    return Command<void>("SetAdaptiveVolume", Args(bOn), [&] { return QTarvanelEngine::SetAdaptiveVolume(bOn); });
}

bool clRecordingEngine::GetAdaptiveVolume()
{
    return Command<bool>("GetAdaptiveVolume", {}, [&] { return QTarvanelEngine::GetAdaptiveVolume(); });
}

void clRecordingEngine::Set20kFilter(bool bOn)
{
    return Command<void>("Set20kFilter", Args(bOn), [&] { return QTarvanelEngine::Set20kFilter(bOn); });
}

bool clRecordingEngine::Get20kFilter()
{
    return Command<bool>("Get20kFilter", {}, [&] { return QTarvanelEngine::Get20kFilter(); });
}

uint32_t clRecordingEngine::GetBaseRate()
{
    return Command<uint32_t>("GetBaseRate", {}, [&] { return QTarvanelEngine::GetBaseRate(); });
}

// The rate comes back through upRate and is not part of the record; the returned bool is the
// engine's own.
bool clRecordingEngine::OpenAndGetTransportRate(uint32_t *upRate)
{
    return Command<bool>("OpenAndGetTransportRate", {},
                         [&] { return QTarvanelEngine::OpenAndGetTransportRate(upRate); });
}

uint32_t clRecordingEngine::GetTransportRate()
{
    return Command<uint32_t>("GetTransportRate", {}, [&] { return QTarvanelEngine::GetTransportRate(); });
}

bool clRecordingEngine::CanRateSDM(uint32_t uRate, SdmFilterId iFilter, int32_t iModulatorId)
{
    return Command<bool>("CanRateSDM", Args(uRate, iFilter, iModulatorId),
                         [&] { return QTarvanelEngine::CanRateSDM(uRate, iFilter, iModulatorId); });
}

bool clRecordingEngine::CanRatePCM(uint32_t uRate, PcmFilterId iFilter)
{
    return Command<bool>("CanRatePCM", Args(uRate, iFilter),
                         [&] { return QTarvanelEngine::CanRatePCM(uRate, iFilter); });
}

// Answers are found by the whole name, so one set for "CanRate" leaves CanRateSDM and CanRatePCM
// alone.
bool clRecordingEngine::CanRate(uint32_t uRate)
{
    return Command<bool>("CanRate", Args(uRate), [&] { return QTarvanelEngine::CanRate(uRate); });
}

bool clRecordingEngine::IsConvolutionConfigured()
{
    return Command<bool>("IsConvolutionConfigured", {}, [&] { return QTarvanelEngine::IsConvolutionConfigured(); });
}

bool clRecordingEngine::GetDirectSDM()
{
    return Command<bool>("GetDirectSDM", {}, [&] { return QTarvanelEngine::GetDirectSDM(); });
}

void clRecordingEngine::PlayLocked(int32_t iTrack, bool bStartPaused)
{
    return Command<void>("PlayLocked", Args(iTrack, bStartPaused),
                         [&] { return QTarvanelEngine::PlayLocked(iTrack, bStartPaused); });
}

void clRecordingEngine::PlayLast()
{
    return Command<void>("PlayLast", {}, [&] { return QTarvanelEngine::PlayLast(); });
}

void clRecordingEngine::PlayChannelTest(int32_t iTrack)
{
    return Command<void>("PlayChannelTest", Args(iTrack), [&] { return QTarvanelEngine::PlayChannelTest(iTrack); });
}

void clRecordingEngine::Pause()
{
    return Command<void>("Pause", {}, [&] { return QTarvanelEngine::Pause(); });
}

void clRecordingEngine::Stop()
{
    return Command<void>("Stop", {}, [&] { return QTarvanelEngine::Stop(); });
}

void clRecordingEngine::StopIdle()
{
    return Command<void>("StopIdle", {}, [&] { return QTarvanelEngine::StopIdle(); });
}

bool clRecordingEngine::StopIfRequested()
{
    return Command<bool>("StopIfRequested", {}, [&] { return QTarvanelEngine::StopIfRequested(); });
}

void clRecordingEngine::Idle()
{
    return Command<void>("Idle", {}, [&] { return QTarvanelEngine::Idle(); });
}

bool clRecordingEngine::Next()
{
    return Command<bool>("Next", {}, [&] { return QTarvanelEngine::Next(); });
}

bool clRecordingEngine::Prev()
{
    return Command<bool>("Prev", {}, [&] { return QTarvanelEngine::Prev(); });
}

void clRecordingEngine::GoTo(uint32_t uTrack)
{
    return Command<void>("GoTo", Args(uTrack), [&] { return QTarvanelEngine::GoTo(uTrack); });
}

void clRecordingEngine::Forw()
{
    return Command<void>("Forw", {}, [&] { return QTarvanelEngine::Forw(); });
}

void clRecordingEngine::Back()
{
    return Command<void>("Back", {}, [&] { return QTarvanelEngine::Back(); });
}

void clRecordingEngine::Seek(int32_t iSeconds)
{
    return Command<void>("Seek", Args(iSeconds), [&] { return QTarvanelEngine::Seek(iSeconds); });
}

void clRecordingEngine::Eject()
{
    return Command<void>("Eject", {}, [&] { return QTarvanelEngine::Eject(); });
}

bool clRecordingEngine::GetFlag()
{
    return Command<bool>("GetFlag", {}, [&] { return QTarvanelEngine::GetFlag(); });
}

bool clRecordingEngine::Conv(bool bOn)
{
    return Command<bool>("Conv", Args(bOn), [&] { return QTarvanelEngine::Conv(bOn); });
}

clString clRecordingEngine::GetStatusText()
{
    return Command<clString>("GetStatusText", {}, [&] { return QTarvanelEngine::GetStatusText(); });
}

bool clRecordingEngine::IsModeSDM()
{
    return Command<bool>("IsModeSDM", {}, [&] { return QTarvanelEngine::IsModeSDM(); });
}

// Recorded as SetMode(), while the overload with a mode gives SetMode(1). Both look up the same
// entry although one returns bool and the other nothing, so refusing "SetMode" stops both.
void clRecordingEngine::SetMode()
{
    return Command<void>("SetMode", {}, [&] { return QTarvanelEngine::SetMode(); });
}

uint32_t clRecordingEngine::GetOffloadFlags()
{
    return Command<uint32_t>("GetOffloadFlags", {}, [&] { return QTarvanelEngine::GetOffloadFlags(); });
}

double clRecordingEngine::GetPlayTime()
{
    return Command<double>("GetPlayTime", {}, [&] { return QTarvanelEngine::GetPlayTime(); });
}

// uint8_t is a character type, and argText promotes it to int: mode 3 is recorded as the digit 3,
// not as a control character.
void clRecordingEngine::SetMeterMode(uint8_t ucMode)
{
    return Command<void>("SetMeterMode", Args(ucMode), [&] { return QTarvanelEngine::SetMeterMode(ucMode); });
}

// Only the volume is the return value; the inversion is reported through bpInverted, which the
// record leaves out.
double clRecordingEngine::GetVolume(bool *bpInverted)
{
    return Command<double>("GetVolume", {}, [&] { return QTarvanelEngine::GetVolume(bpInverted); });
}

void clRecordingEngine::GetVolumeRange(double *dpMin, double *dpMax)
{
    return Command<void>("GetVolumeRange", {}, [&] { return QTarvanelEngine::GetVolumeRange(dpMin, dpMax); });
}

// The flags are recorded by position, not by name: SetVolume(-6.5, false, true) means not
// inverted, with notification. In ApplyVolume the third value is bReset instead.
void clRecordingEngine::SetVolume(double dVolumeDb, bool bInvert, bool bNotify)
{
    return Command<void>("SetVolume", Args(dVolumeDb, bInvert, bNotify),
                         [&] { return QTarvanelEngine::SetVolume(dVolumeDb, bInvert, bNotify); });
}

void clRecordingEngine::ApplyVolume(double dVolumeDb, bool bInvert, bool bReset)
{
    return Command<void>("ApplyVolume", Args(dVolumeDb, bInvert, bReset),
                         [&] { return QTarvanelEngine::ApplyVolume(dVolumeDb, bInvert, bReset); });
}

bool clRecordingEngine::IsPlaylistTransport()
{
    return Command<bool>("IsPlaylistTransport", {}, [&] { return QTarvanelEngine::IsPlaylistTransport(); });
}

// Of the data only the size is recorded, as in PlaylistLoad("list", 1024 bytes), so two lists of
// equal name and length look the same. The three overloads share one answer.
bool clRecordingEngine::PlaylistLoad(const clString &strName, const clAlloc &Data)
{
    return Command<bool>("PlaylistLoad", Args(strName, Data),
                         [&] { return QTarvanelEngine::PlaylistLoad(strName, Data); });
}

// Recorded by the element's tag name in angle brackets, which sets it apart from the overload
// taking a path, whose text is in quotes.
bool clRecordingEngine::PlaylistLoad(const clXmlElement &Element)
{
    return Command<bool>("PlaylistLoad", Args(Element), [&] { return QTarvanelEngine::PlaylistLoad(Element); });
}

bool clRecordingEngine::PlaylistLoad(const char *cpPath)
{
    return Command<bool>("PlaylistLoad", Args(cpPath), [&] { return QTarvanelEngine::PlaylistLoad(cpPath); });
}

bool clRecordingEngine::PlaylistAddDirectory(const char *cpPath)
{
    return Command<bool>("PlaylistAddDirectory", Args(cpPath),
                         [&] { return QTarvanelEngine::PlaylistAddDirectory(cpPath); });
}

bool clRecordingEngine::PlaylistAddFile(const char *cpPath)
{
    return Command<bool>("PlaylistAddFile", Args(cpPath), [&] { return QTarvanelEngine::PlaylistAddFile(cpPath); });
}

// Six values in the order of the parameters, for example PlaylistAddURI("a.wav", 0, 0, null,
// false, true). Metadata is shown by its tag name alone, so a test of its content cannot rely on
// this text.
bool clRecordingEngine::PlaylistAddURI(const char *cpURI, uint32_t uTransient, uint32_t uSecure,
                                       const clXmlElement *pMetadata, bool bPreopen, bool bFreewheel)
{
    return Command<bool>("PlaylistAddURI", Args(cpURI, uTransient, uSecure, pMetadata, bPreopen, bFreewheel), [&] {
        return QTarvanelEngine::PlaylistAddURI(cpURI, uTransient, uSecure, pMetadata, bPreopen, bFreewheel);
    });
}

bool clRecordingEngine::PlaylistRemove(int32_t iTrack)
{
    return Command<bool>("PlaylistRemove", Args(iTrack), [&] { return QTarvanelEngine::PlaylistRemove(iTrack); });
}

bool clRecordingEngine::PlaylistMoveUp(int32_t iTrack)
{
    return Command<bool>("PlaylistMoveUp", Args(iTrack), [&] { return QTarvanelEngine::PlaylistMoveUp(iTrack); });
}

bool clRecordingEngine::PlaylistMoveDown(int32_t iTrack)
{
    return Command<bool>("PlaylistMoveDown", Args(iTrack), [&] { return QTarvanelEngine::PlaylistMoveDown(iTrack); });
}

void clRecordingEngine::PlaylistClear()
{
    return Command<void>("PlaylistClear", {}, [&] { return QTarvanelEngine::PlaylistClear(); });
}

bool clRecordingEngine::PlaylistIsEmpty()
{
    return Command<bool>("PlaylistIsEmpty", {}, [&] { return QTarvanelEngine::PlaylistIsEmpty(); });
}

bool clRecordingEngine::PlaylistSave(const char *cpPath)
{
    return Command<bool>("PlaylistSave", Args(cpPath), [&] { return QTarvanelEngine::PlaylistSave(cpPath); });
}

// Takes neither uTransient nor bFreewheel, so its record has four values: the second is uSecure,
// where PlaylistAddURI has uTransient.
bool clRecordingEngine::PlayNextURI(const char *cpURI, uint32_t uSecure, const clXmlElement *pMetadata, bool bPreopen)
{
    return Command<bool>("PlayNextURI", Args(cpURI, uSecure, pMetadata, bPreopen),
                         [&] { return QTarvanelEngine::PlayNextURI(cpURI, uSecure, pMetadata, bPreopen); });
}

void clRecordingEngine::ClearTransport()
{
    return Command<void>("ClearTransport", {}, [&] { return QTarvanelEngine::ClearTransport(); });
}

bool clRecordingEngine::LoadRemovable(const char *cpPath)
{
    return Command<bool>("LoadRemovable", Args(cpPath), [&] { return QTarvanelEngine::LoadRemovable(cpPath); });
}

clString clRecordingEngine::GetMatrixProfile()
{
    return Command<clString>("GetMatrixProfile", {}, [&] { return QTarvanelEngine::GetMatrixProfile(); });
}

bool clRecordingEngine::MatrixSetProfile(const char *cpName)
{
    return Command<bool>("MatrixSetProfile", Args(cpName), [&] { return QTarvanelEngine::MatrixSetProfile(cpName); });
}

// The matrix is recorded by tag name, or as null, together with the channel. vecPoints is filled
// by the engine inside the lambda and stays as the caller had it when the engine does not run.
void clRecordingEngine::MatrixGetResponse(const clXmlElement *pMatrix, uint32_t uChannel,
                                          std::vector<MatrixResponsePoint> &vecPoints)
{
    return Command<void>("MatrixGetResponse", Args(pMatrix, uChannel),
                         [&] { return QTarvanelEngine::MatrixGetResponse(pMatrix, uChannel, vecPoints); });
}

void clRecordingEngine::WriterSetFormat(int32_t iType, bool bFlag, int32_t iValue)
{
    return Command<void>("WriterSetFormat", Args(iType, bFlag, iValue),
                         [&] { return QTarvanelEngine::WriterSetFormat(iType, bFlag, iValue); });
}

// A splice is recorded by its path alone, so two splices of one path give equal texts whatever
// else they hold.
bool clRecordingEngine::WriterAddSplice(const clSplice &Splice)
{
    return Command<bool>("WriterAddSplice", Args(Splice), [&] { return QTarvanelEngine::WriterAddSplice(Splice); });
}

void clRecordingEngine::WriterCreateSplices(const clString &strDestination)
{
    return Command<void>("WriterCreateSplices", Args(strDestination),
                         [&] { return QTarvanelEngine::WriterCreateSplices(strDestination); });
}

void clRecordingEngine::WriterClearSplices()
{
    return Command<void>("WriterClearSplices", {}, [&] { return QTarvanelEngine::WriterClearSplices(); });
}

// The count keeps its 64 bits all the way, so more than 4294967295 frames are not cut short.
uint64_t clRecordingEngine::GetBufferFrames()
{
    return Command<uint64_t>("GetBufferFrames", {}, [&] { return QTarvanelEngine::GetBufferFrames(); });
}
