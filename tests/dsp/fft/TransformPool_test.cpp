// The worker split of long complex passes: the job records, the pool chosen
// from the environment, and the result, which the split must not change.
#include "TransformTestSupport.h"

#include "core/clException.h"
#include "system/clEnvironment.h"

#include <fftw3.h>
#include <pthread.h>
#include <sched.h>
#include <xmmintrin.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace transform_test;

namespace
{

// Records every job before running it; jobs without a record only count.
class clRecordingTransform : public clTransformS
{
public:
    using clTransformS::clTransformS;

    // One entry per job, filled on the thread that runs it. Job is a copy, because the record
    // behind the argument belongs to the submitter and need not outlive the job; it stays empty
    // when the argument is null.
    struct Call
    {
        int32_t lIndex;
        std::optional<TransformJob> Job;
        std::thread::id Thread;
        bool bFlushDenormals;
        int iCpuCount;  // processors the worker may run on
        int iFirstCpu;
    };

    bool HasPool() const { return bThreadPool; }
    const ProcessorMask &Mask() const { return PoolMask; }
    std::vector<Call> TakeCalls()
    {
        // Moving the vector out leaves it empty, so the next call returns just the jobs recorded
        // since. The tests call this right after a submit and count on the submit having waited
        // for its workers.
        std::lock_guard<std::mutex> Lock(mtxCalls);
        return std::move(vecCalls);
    }
    // One job run directly, as a pass without a pool runs it.
    void RunJob(int32_t lIndex, TransformJob Job) { clTransformS::ThreadPoolJob(lIndex, &Job); }
    // The whole pass with other split limits.
    template <class T>
    void Pass(bool bForward, int32_t n, T *a, const int32_t *ip, int32_t nw, const T *w, int32_t lSplit,
              int32_t lFour)
    {
        // Reaches the inherited pass with limits chosen by the test, so that short arrays can be
        // split as well.
        ComplexPass(bForward, n, a, ip, nw, w, lSplit, lFour);
    }

protected:
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override
    {
        // Bits 0x8000 and 0x0040 of the SSE control register flush denormal results and treat
        // denormal inputs as zero. Both must be set for the flag to be true. The count 0 and
        // processor -1 remain if the affinity query fails.
        Call c{lIndex, std::nullopt, std::this_thread::get_id(), (_mm_getcsr() & 0x8040) == 0x8040, 0, -1};
        cpu_set_t Set;
        CPU_ZERO(&Set);
        if (pthread_getaffinity_np(pthread_self(), sizeof Set, &Set) == 0)
        {
            c.iCpuCount = CPU_COUNT(&Set);
            // The second loop condition ends the search at the first processor found, so iFirstCpu
            // is the lowest one allowed.
            for (int i = 0; i < CPU_SETSIZE && c.iFirstCpu < 0; ++i)
                if (CPU_ISSET(i, &Set))
                    c.iFirstCpu = i;
        }
        if (vpArg != nullptr)
            c.Job = *static_cast<const TransformJob *>(vpArg);
        {
            // Workers arrive here at the same time, so the append is locked. The lock ends with
            // this block, before the job itself runs; held any longer it would make the workers
            // run one after another.
            std::lock_guard<std::mutex> Lock(mtxCalls);
            vecCalls.push_back(c);
        }
        if (vpArg != nullptr)
            clTransformS::ThreadPoolJob(lIndex, vpArg);
    }

private:
    // Guards vecCalls, which workers append to and the test thread empties.
    std::mutex mtxCalls;
    std::vector<Call> vecCalls;
};

// Sets or removes the pool variables for one test and restores them after.
class TransformEnvironment : public testing::Test
{
protected:
    static constexpr const char *cpNames[3] = {"DSP_USE_THREADPOOLS", "DSP_POOL_MASK", "DSP_POOL_GROUP"};

    void SetUp() override
    {
        for (const char *cp : cpNames)
        {
            // Just variables that are set get an entry in the map, so TearDown can tell one that
            // was unset from one that was set to an empty string.
            if (clEnvironment::IsSet(cp))
                mapSaved[cp] = clEnvironment::GetValue(cp).c_str();
            clEnvironment::Remove(cp);
        }
    }
    void TearDown() override
    {
        for (const char *cp : cpNames)
        {
            // Removing comes first so that a variable the test set, but which was unset before,
            // does not leak into the next test.
            clEnvironment::Remove(cp);
            if (mapSaved.count(cp) != 0)
                clEnvironment::SetValue(cp, mapSaved[cp].c_str(), true);
        }
    }
    // A null value means unset, which lets a table of cases list that state beside the empty
    // string.
    static void Set(const char *cpName, const char *cpValue)
    {
        if (cpValue == nullptr)
            clEnvironment::Remove(cpName);
        else
            clEnvironment::SetValue(cpName, cpValue, true);
    }

    std::map<std::string, std::string> mapSaved;
};

TEST_F(TransformEnvironment, PoolSwitchGivesFourWorkers)
{
    struct Case
    {
        const char *cpValue;  // null: unset
        bool bPool;
    };
    // Unset, empty and "0" give no pool. The other numbers switch it on but do not choose its
    // size: "2" and "7" give the same four workers as "1".
    for (const Case &c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"2", true},
                          Case{"7", true}})
    {
        // The variable has to be set before the object is made, because the constructor is what
        // reads it.
        Set("DSP_USE_THREADPOOLS", c.cpValue);
        clRecordingTransform Transform;
        const std::string strCase = c.cpValue == nullptr ? "unset" : std::string("\"") + c.cpValue + "\"";
        EXPECT_EQ(Transform.HasPool(), c.bPool) << strCase;
        if (!c.bPool)
        {
            // Without a pool even one worker is too many, so submitting is an error and does not
            // fall back to the calling thread.
            EXPECT_THROW(Transform.ThreadPoolSubmit(1, nullptr), clXThreadPool) << strCase;
            continue;
        }
        Transform.ThreadPoolSubmit(4, nullptr);
        EXPECT_EQ(Transform.TakeCalls().size(), 4u) << strCase;
        // A plain try block is used because the message is checked too, not just the type.
        // ADD_FAILURE records the missing exception and lets the remaining cases run.
        try
        {
            Transform.ThreadPoolSubmit(5, nullptr);
            ADD_FAILURE() << strCase << ": a fifth worker";
        }
        catch (const clXThreadPool &e)
        {
            EXPECT_NE(std::string(e.what()).find("lThreads > lThreadCntr"), std::string::npos) << e.what();
        }
    }
    // The explicit switch ignores the variable.
    Set("DSP_USE_THREADPOOLS", "1");
    EXPECT_FALSE(clRecordingTransform(false).HasPool());
    Set("DSP_USE_THREADPOOLS", "0");
    EXPECT_TRUE(clRecordingTransform(true).HasPool());
}

TEST_F(TransformEnvironment, PoolSwitchThatIsNoIntegerThrows)
{
    // The text reaches an integer conversion inside the constructor, and its exception passes
    // through unchanged, as the message compared below shows.
    Set("DSP_USE_THREADPOOLS", "yes");
    try
    {
        clTransformS Transform;
        FAIL() << "constructed";
    }
    catch (const std::exception &e)
    {
        EXPECT_STREQ(e.what(), "clString::ToInt(): not an integer");
    }
}

TEST_F(TransformEnvironment, PoolMaskAndGroup)
{
    struct Case
    {
        const char *cpMask, *cpGroup;
        int32_t iGroup;
        std::vector<int> vecBits;
    };
    // The mask is read as binary digits with the rightmost one for processor 0: "101" selects 0
    // and 2, and "10" selects 1.
    const Case Cases[] = {
        {nullptr, "3", 0, {}},    // the group alone has no effect
        {"0000", nullptr, 0, {}}, // no processor: not pinned
        {"101", nullptr, 0, {0, 2}},
        {"10", "1", 1, {1}},
    };
    for (const Case &c : Cases)
    {
        // Null entries remove the variable, so nothing set by the case before carries over.
        Set("DSP_POOL_MASK", c.cpMask);
        Set("DSP_POOL_GROUP", c.cpGroup);
        clRecordingTransform Transform(false);
        const ProcessorMask &m = Transform.Mask();
        EXPECT_EQ(m.iGroup, c.iGroup) << (c.cpMask ? c.cpMask : "unset");
        // The count together with a test of each expected bit proves the whole set: no bit is
        // missing and none is extra.
        EXPECT_EQ(m.Mask.count(), c.vecBits.size()) << (c.cpMask ? c.cpMask : "unset");
        for (int iBit : c.vecBits)
            EXPECT_TRUE(m.Mask.test(iBit)) << iBit;
        EXPECT_EQ(m.ucSMT, 0);
        EXPECT_FALSE(m.bEfficiency);
        EXPECT_EQ(m.uValue, 0u);
    }
    // A mask must be present here, since a group without one has no effect and its bad text could
    // go unnoticed.
    Set("DSP_POOL_MASK", "1");
    Set("DSP_POOL_GROUP", "first");
    EXPECT_THROW(clTransformS(false), clXString);
}

TEST_F(TransformEnvironment, WorkersArePinnedAndFlushDenormals)
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    ASSERT_EQ(sched_getaffinity(0, sizeof Set, &Set), 0);
    int iCpu = 0;
    // The test pins to a processor this process may already use, because a fixed number could be
    // barred on the machine that runs it. The bound is checked before the set is read.
    while (iCpu < 64 && !CPU_ISSET(iCpu, &Set))
        ++iCpu;
    if (iCpu == 64)
        GTEST_SKIP() << "no processor below 64 in this process's affinity";
    // A one followed by iCpu zeros sets exactly bit iCpu: processor 3 gives "1000".
    const std::string strMask = "1" + std::string(iCpu, '0');
    // The local variable Set hides the fixture's function of that name, so the call needs the
    // class name.
    TransformEnvironment::Set("DSP_POOL_MASK", strMask.c_str());
    clRecordingTransform Transform(true);
    Transform.ThreadPoolSubmit(4, nullptr);
    const std::vector<clRecordingTransform::Call> vecCalls = Transform.TakeCalls();
    ASSERT_EQ(vecCalls.size(), 4u);
    for (const clRecordingTransform::Call &c : vecCalls)
    {
        EXPECT_EQ(c.iCpuCount, 1) << "worker " << c.lIndex;
        EXPECT_EQ(c.iFirstCpu, iCpu) << "worker " << c.lIndex;
        EXPECT_TRUE(c.bFlushDenormals) << "worker " << c.lIndex;
    }
}

// The records of one split pass, unpooled and pooled.
template <class T>
void CheckSchedule(bool bPool)
{
    struct Case
    {
        int32_t n, lJobs, lSecondKind;
    };
    // A pass of 2^18 reals is not split, 2^19 and 2^20 make two jobs, and 2^21 makes four of 2^19
    // reals. With zero jobs the loop over the calls does not run, so its divisions by lJobs are
    // never reached.
    for (const Case &c : {Case{1 << 18, 0, 0}, Case{1 << 19, 2, 0}, Case{1 << 20, 2, 0}, Case{1 << 21, 4, 1}})
    {
        const clTables<T> Tables(c.n);
        std::vector<T> a = RandomVector<T>(c.n, 9);
        clRecordingTransform Transform(bPool);
        Transform.ComplexForwardPass(c.n, a.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
        const std::vector<clRecordingTransform::Call> vecCalls = Transform.TakeCalls();
        ASSERT_EQ(vecCalls.size(), size_t(c.lJobs)) << "n " << c.n;
        std::vector<std::thread::id> vecThreads;
        for (size_t i = 0; i < vecCalls.size(); ++i)
        {
            const clRecordingTransform::Call &Call = vecCalls[i];
            ASSERT_TRUE(Call.Job.has_value());
            const TransformJob &Job = *Call.Job;
            // Workers record in whatever order they start, so a pooled job is identified by the
            // index it was given. Without a pool the jobs must come in order, and the position in
            // the list is the index expected.
            const int32_t lIndex = bPool ? Call.lIndex : int32_t(i);
            EXPECT_EQ(Call.lIndex, lIndex) << "n " << c.n;
            EXPECT_EQ(Job.lTotal, c.n);
            EXPECT_EQ(Job.lPart, c.n / c.lJobs);
            // The parts are equal and follow each other without gaps: with four jobs on 2^21
            // reals, job 2 starts at element 2^20.
            EXPECT_EQ(Job.pData, a.data() + lIndex * (c.n / c.lJobs)) << "job " << lIndex;
            EXPECT_EQ(Job.lTableLen, Tables.lTableLen);
            EXPECT_EQ(Job.pTable, Tables.Twiddle.data());
            EXPECT_EQ(Job.lSecondKind, c.lSecondKind);
            // The record carries no element type, so this size is what tells the job which kernels
            // to run.
            EXPECT_EQ(Job.lElemSize, int64_t(sizeof(T)));
            if (bPool)
            {
                EXPECT_NE(Call.Thread, std::this_thread::get_id());
                EXPECT_TRUE(Call.bFlushDenormals);
            }
            else
                EXPECT_EQ(Call.Thread, std::this_thread::get_id());
            vecThreads.push_back(Call.Thread);
        }
        if (bPool)
        {
            // std::unique drops only neighbouring duplicates, so the ids are sorted first. An
            // unchanged end means that no thread ran two jobs.
            std::sort(vecThreads.begin(), vecThreads.end());
            EXPECT_EQ(std::unique(vecThreads.begin(), vecThreads.end()), vecThreads.end()) << "one job per worker";
        }
    }
}

TEST(TransformSplit, JobRecordsWithoutPool)
{
    CheckSchedule<float>(false);
    CheckSchedule<double>(false);
}

TEST(TransformSplit, JobRecordsOnThePool)
{
    CheckSchedule<float>(true);
    CheckSchedule<double>(true);
}

// Pooled and unpooled passes give the same bits.
template <class T>
void CheckPooledEqualsUnpooled()
{
    // With the default limits these lengths make two and four jobs, so both ways of splitting are
    // compared.
    for (int32_t n : {1 << 20, 1 << 21})
    {
        const clTables<T> Tables(n);
        const std::vector<T> x = RandomVector<T>(n, 21);
        clTransformS Pooled(true), Plain(false);
        for (bool bForward : {true, false})
        {
            std::vector<T> a = x, b = x;
            if (bForward)
            {
                Pooled.ComplexForwardPass(n, a.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
                Plain.ComplexForwardPass(n, b.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
            }
            else
            {
                Pooled.ComplexBackwardPass(n, a.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
                Plain.ComplexBackwardPass(n, b.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
            }
            // Exact equality is intended, since the split may change which thread computes a value
            // but not how. The workers flush denormals, so input small enough to produce them
            // could differ from the calling thread's result.
            EXPECT_TRUE(a == b) << "n " << n << (bForward ? " forward" : " backward");
        }
    }
}

TEST(TransformSplit, PooledEqualsUnpooled)
{
    CheckPooledEqualsUnpooled<float>();
    CheckPooledEqualsUnpooled<double>();
}

// Two or four jobs make exactly the kernel calls of the first-kind schedule
// over the whole array.
template <class T>
void CheckJobsEqualWholeSchedule()
{
    for (int32_t n = 1 << 11; n <= 1 << 16; n *= 2)
    {
        const clTables<T> Tables(n);
        const T *w = Tables.Twiddle.data();
        const int32_t nw = Tables.lTableLen;
        std::vector<T> Whole = RandomVector<T>(n, 4 + n);
        // The jobs cover what follows the first stage, so that stage is applied once to the whole
        // array. Its twiddles are the last n/4 entries of the table.
        clTransformS::FirstStageForward(n, Whole.data(), w + nw - n / 4);
        // Saved after the first stage and before the whole-array job, this is the common starting
        // point for both splits.
        const std::vector<T> x = Whole;
        clRecordingTransform Transform(false);
        // The reference is one job whose part is the full length, with -1 for the second kind, a
        // value no job index takes.
        Transform.RunJob(0, {n, n, Whole.data(), nw, w, -1, int64_t(sizeof(T))});
        for (int32_t lJobs : {2, 4})
        {
            std::vector<T> Split = x;
            // For n = 2048 and four jobs each part has 512 elements, and job 3 starts at 1536. The
            // second-kind value is 0 for two jobs and 1 for four, the same values a real pass puts
            // in its records.
            for (int32_t i = 0; i < lJobs; ++i)
                Transform.RunJob(i, {n, n / lJobs, Split.data() + i * (n / lJobs), nw, w, lJobs == 2 ? 0 : 1,
                                     int64_t(sizeof(T))});
            EXPECT_TRUE(Split == Whole) << "n " << n << ", " << lJobs << " jobs";
        }
    }
}

TEST(TransformSplit, JobsEqualTheWholeSchedule)
{
    CheckJobsEqualWholeSchedule<float>();
    CheckJobsEqualWholeSchedule<double>();
}

// Extended tables in the layout the passes read: blocks for lengths 4 nw,
// 2 nw, ... with 1, cos(pi/4), 0.5/cos(2d), 0.5/cos(6d) and the quadruples
// cos(jd), sin(jd), cos(3jd), -sin(3jd) (d = 2 pi / length); bit-reversal
// words as the float and double tables hold them.
void MakeExtendedTables(int32_t nw, std::vector<int32_t> &Index, std::vector<long double> &w)
{
    std::vector<double> Plain(nw + 4);
    // Called for the index words alone; the double table it also fills is discarded, because its
    // entries are too coarse for extended kernels.
    clTransformS::MakeTwiddleTable(nw, Index.data(), Plain.data());
    w.assign(nw + 4, 0.0L);
    // The literal needs its L suffix: a double constant such as M_PI would limit every entry to
    // double precision.
    const long double ldPi = 3.14159265358979323846264338327950288L;
    int32_t b = 0;
    // A block has h entries, and b must advance by the old h before h is halved. For nw = 16 the
    // blocks start at 0 and 8, and b ends at 12, where the last two entries go.
    for (int32_t h = nw / 2; h > 2; b += h, h /= 2)
    {
        const long double d = (ldPi / 4) / h;
        w[b] = 1;
        w[b + 1] = cosl(ldPi / 4);
        // The block of four has no quadruples and stores plain values in place of the halved
        // reciprocals. With h = 4, d is pi/16, so the entries are cos(pi/8) and sin(pi/8).
        w[b + 2] = h == 4 ? cosl(2 * d) : 0.5L / cosl(2 * d);
        w[b + 3] = h == 4 ? sinl(2 * d) : 0.5L / cosl(6 * d);
        for (int32_t j = 4; j < h; j += 4)
        {
            w[b + j] = cosl(j * d);
            w[b + j + 1] = sinl(j * d);
            w[b + j + 2] = cosl(3 * j * d);
            w[b + j + 3] = -sinl(3 * j * d);
        }
    }
    w[b] = 1;
    w[b + 1] = cosl(ldPi / 4);
}

// Jobs of the extended type (element size 16) run the extended kernels.
TEST(TransformSplit, ExtendedJobsAgainstFFTW)
{
    for (int32_t n : {1 << 12, 1 << 14})
    {
        const int32_t nw = n / 4;
        std::vector<int32_t> Index(2 + 256, 0);
        std::vector<long double> w;
        MakeExtendedTables(nw, Index, w);
        const std::vector<long double> x = RandomVector<long double>(n, 8);
        std::vector<long double> a = x;
        clRecordingTransform Transform(true);
        // Split limits lowered so that these lengths make four jobs.
        Transform.Pass(true, n, a.data(), Index.data(), nw, w.data(), 1024, 2048);
        const std::vector<clRecordingTransform::Call> vecCalls = Transform.TakeCalls();
        ASSERT_EQ(vecCalls.size(), 4u);
        for (const clRecordingTransform::Call &c : vecCalls)
            EXPECT_EQ(c.Job->lElemSize, 16);

        std::vector<long double> Ref = x;
        // The reference runs in place on n/2 complex points, with Ref already filled, which again
        // relies on FFTW_ESTIMATE leaving the array untouched. BACKWARD is the e^(+i) sign of the
        // forward pass.
        fftwl_plan Plan =
            fftwl_plan_dft_1d(n / 2, reinterpret_cast<fftwl_complex *>(Ref.data()),
                              reinterpret_cast<fftwl_complex *>(Ref.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
        fftwl_execute(Plan);
        fftwl_destroy_plan(Plan);
        EXPECT_LE(RelativeRms(a, Ref), 2 * RmsBound<long double>(n)) << "n " << n;
    }
}

}  // namespace
