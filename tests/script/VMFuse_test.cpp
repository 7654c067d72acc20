// Fused instruction sequences give exactly what the instructions give one by one: each program runs
// fused and plain and the results (and what it hands to test_record) must agree, for plain operands and
// for the operands that make a fused handler fall back to the first instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "VMFixture.h"
#include "support/TestSupport.h"

namespace {

struct Program {
  const char* name;
  const char* code;
};

// Every fused shape with reals, then with the operands that are not plain reals.
const Program kPrograms[] = {
    {"loop",
     "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\n"
     "start:\npush.v local.i\npush.i 100\nslt.i.v\nbf end\n"
     "push.v local.s\npush.v local.i\npush.e 7\nmod.i.v\npush.e 2\nmul.i.v\nadd.v.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb start\nend:\npush.v local.s\nret.v"},
    {"varConst",
     "push.d 17.5\npop.v.d self.x\n"
     "push.v self.x\npush.e 3\nmul.i.v\npush.v self.x\npush.e 4\ndiv.i.v\npush.v self.x\npush.e 4\nrem.i.v\n"
     "push.v self.x\npush.i 4\nmod.i.v\npush.v self.x\npush.e 1\nadd.i.v\npush.v self.x\npush.i -1\nsub.i.v\n"
     "push.v self.x\npush.e 18\nslt.i.v\nconv.b.v\ncall.i test_record 7\nret.v"},
    {"varVar",
     "push.e 7\npop.v.i global.a\npush.e -2\npop.v.i local.b\n"
     "push.v global.a\npush.v local.b\nadd.v.v\npush.v global.a\npush.v local.b\nsub.v.v\n"
     "push.v global.a\npush.v local.b\nmul.v.v\npush.v global.a\npush.v local.b\ndiv.v.v\n"
     "push.v global.a\npush.v local.b\nrem.v.v\npush.v global.a\npush.v local.b\nmod.v.v\n"
     "push.v global.a\npush.v local.b\nsge.v.v\nconv.b.v\ncall.i test_record 7\nret.v"},
    {"constOnTop",
     "push.d 2.5\nconv.d.v\npush.e 4\nmul.i.v\npush.e 3\nsub.i.v\npush.e 2\ndiv.i.v\npush.e 5\nadd.i.v\n"
     "push.e 3\nmod.i.v\npush.e 2\nrem.i.v\nret.v"},
    {"storeOps",
     "push.d 1.5\nconv.d.v\npush.d 2\nconv.d.v\nadd.v.v\npop.v.v local.p\n"
     "push.v local.p\npush.d 3\nconv.d.v\nmul.v.v\npop.v.v self.q\npush.v self.q\npush.v local.p\nsub.v.v\n"
     "pop.v.v global.r\npush.v global.r\nret.v"},
    {"elements",
     "push.e 5\npush.i 32001\npop.v.i local.a[]\npush.e 6\npush.e 2\npop.v.i local.a[]\n"
     "push.e 1\npop.v.i local.j\npush.e 1\npop.v.i local.k\npush.e 2\npop.v.i local.n\n"
     "push.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\npush.v local.a[]\n"
     "push.v local.n\nconv.v.i\npush.v local.a[]\nadd.v.v\nret.v"},
    // The same shapes over operands that are not plain reals: the general path decides.
    {"int32Operands",
     "push.e 9\nconv.i.v\ncall.i test_int32 1\npop.v.v local.x\n"
     "push.v local.x\npush.e 2\nadd.i.v\npush.v local.x\npush.v local.x\nmul.v.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\npop.v.v local.x\npush.v local.x\n"
     "push.v local.x\npush.e 3\nsgt.i.v\nconv.b.v\ncall.i test_record 4\nret.v"},
    {"unsetAndText",
     "push.v local.missing\npush.e 2\nadd.i.v\n"
     "push.s \"t\"\npop.v.s local.s\npush.e 1\nconv.i.v\npush.e 2\nconv.i.v\nadd.v.v\npop.v.v local.s\npush.v local.s\n"
     "call.i test_record 2\nret.v"},
    {"elementFallbacks",
     "push.e 7\npush.e 3\npop.v.i local.a[]\npush.e 3\nconv.i.v\ncall.i test_int32 1\npop.v.v local.i\n"
     "push.v local.i\nconv.v.i\npush.v local.a[]\nret.v"},
    {"countDown",
     "push.e 10\npop.v.i local.n\npush.e 0\npop.v.i local.t\nagain:\n"
     "push.v local.t\npush.v local.n\nadd.v.v\npop.v.v local.t\npush.v local.n\npush.e 1\nsub.i.v\npop.v.v local.n\n"
     "push.v local.n\npush.e 0\nsgt.i.v\nbt again\npush.v local.t\nret.v"},
    // A branch into the middle of a fused sequence runs the rest of it one instruction at a time.
    {"branchInside",
     "push.e 4\npop.v.i local.x\npush.e 40\npop.v.i local.y\npush.v self.flag\nconv.v.b\nbf other\n"
     "push.v local.x\ninside:\npush.e 3\nadd.i.v\nret.v\nother:\npush.v local.y\nb inside"},
    // Expressions over the locals, self, the globals and -6 (g is declared global, d is not), with constants
    // of every form; a comparison of two of them with its branch; a remainder of 0 keeps the dividend's sign.
    {"expressions",
     "push.d 2.5\npop.v.d local.a\npush.e 7\npop.v.i self.b\npush.e -4\npop.v.i global.c\n"
     "push.e 3\npop.v.i -6.d\npush.e 9\npop.v.i -6.g\n"
     "push.v local.a\npush.v self.b\nmul.v.v\npush.v global.c\npush.v -6.d\ndiv.v.v\nsub.v.v\n"
     "push.v -6.g\npush.e 4\nmod.i.v\nadd.v.v\npop.v.v local.x\n"
     "push.i 100\nconv.i.v\npush.v local.a\npush.e 2\nrem.i.v\nsub.v.v\npop.v.v self.y\n"
     "push.v global.c\npush.e 3\nmod.i.v\npop.v.v global.z\npush.e -6\nconv.i.v\npush.e 3\nmod.i.v\npop.v.v local.w\n"
     "push.v local.a\npush.e 2\nmul.i.v\npush.v self.b\npush.e 1\nadd.i.v\nsgt.v.v\nbf small\n"
     "push.e 1\npop.v.i local.r\nb done\nsmall:\npush.e 2\npop.v.i local.r\ndone:\n"
     "push.v local.x\npush.v self.y\npush.v global.z\npush.v local.w\npush.v local.r\npush.v global.g\n"
     "push.v self.d\ncall.i test_record 7\nret.v"},
    // Remainders by a whole constant at the edges of the 32-bit range, of a fraction and of -0: the fast
    // remainder takes only whole numbers inside the range, the rest go the general way.
    {"modEdges",
     "push.d 2147483648\npop.v.d local.a\npush.d -2147483648\npop.v.d local.b\npush.d 2147483647\npop.v.d local.c\n"
     "push.d -2147483647.5\npop.v.d local.d\npush.d -0\npop.v.d local.e\npush.d -14\npop.v.d local.f\n"
     "push.v local.a\npush.e 7\nmod.i.v\npush.v local.b\npush.e 7\nmod.i.v\npush.v local.c\npush.e -7\nmod.i.v\n"
     "push.v local.d\npush.e 7\nmod.i.v\npush.v local.e\npush.e 7\nmod.i.v\npush.v local.f\npush.e 7\nmod.i.v\n"
     "call.i test_record 6\nret.v"},
    // A for-loop whose body is arithmetic statements: from its second iteration on it runs as a loop kernel.
    {"kernel",
     "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i self.t\npush.e -5\npop.v.i local.i\n"
     "top:\npush.v local.i\npush.e 5\nslt.i.v\nbf end\n"
     "push.v local.s\npush.v local.i\npush.e 3\nmod.i.v\nadd.v.v\npop.v.v local.s\n"
     "push.v self.t\npush.v local.i\npush.v local.i\nmul.v.v\nsub.v.v\npop.v.v self.t\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
     "end:\npush.v local.s\npush.v self.t\npush.v local.i\ncall.i test_record 3\nret.v"},
    // Loop kernels over each comparison, taking remainders by a whole constant at the edge of the 32-bit range,
    // of negative multiples (-0), of fractions and of negative numbers.
    {"kernelEdges",
     "push.d -2147483648\npop.v.d local.i\npush.e 0\npop.v.i local.s\nloopA:\npush.v local.i\n"
     "push.i -2147483640\nslt.i.v\nbf endA\npush.v local.s\npush.v local.i\npush.e 7\nmod.i.v\nadd.v.v\n"
     "pop.v.v local.s\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopA\nendA:\npush.e -14\n"
     "pop.v.i local.i\nloopB:\npush.v local.i\npush.e 0\nslt.i.v\nbf endB\npush.v local.i\npush.e 7\nmod.i.v\n"
     "push.e 1\nmul.i.v\npop.v.v local.z\npush.v local.i\npush.e 7\nadd.i.v\npop.v.v local.i\nb loopB\nendB:\n"
     "push.d 10.5\npop.v.d local.i\npush.e 0\npop.v.i local.t\nloopC:\npush.v local.i\npush.e 0\nsgt.i.v\n"
     "bf endC\npush.v local.t\npush.v local.i\npush.e 3\nmod.i.v\nadd.v.v\npop.v.v local.t\n"
     "push.v local.i\npush.e 2\nsub.i.v\npop.v.v local.i\nb loopC\nendC:\npush.e 0\npop.v.i local.i\n"
     "push.e 0\npop.v.i local.u\nloopD:\npush.v local.i\npush.e 10\nsne.i.v\nbf endD\npush.v local.u\n"
     "push.e 2\nmul.i.v\npush.v local.i\npush.e 3\nmod.i.v\nadd.v.v\npop.v.v local.u\npush.v local.i\n"
     "push.e 2\nadd.i.v\npop.v.v local.i\nb loopD\nendD:\npush.e 5\npop.v.i local.i\npush.e 0\n"
     "pop.v.i local.v\nloopE:\npush.v local.i\npush.e -3\nsge.i.v\nbf endE\npush.v local.v\npush.e 3\n"
     "mul.i.v\npush.v local.i\npush.e 4\nmod.i.v\nadd.v.v\npop.v.v local.v\npush.v local.i\npush.e 1\n"
     "sub.i.v\npop.v.v local.i\nb loopE\nendE:\npush.e 0\npop.v.i local.i\npush.e 0\npop.v.i local.w\nloopF:\n"
     "push.v local.i\npush.e 6\nsle.i.v\nbf endF\npush.v local.w\npush.v local.i\npush.e 2\nmod.i.v\n"
     "push.e 10\nmul.i.v\nadd.v.v\npop.v.v local.w\npush.v local.i\npush.e 3\nadd.i.v\npop.v.v local.i\n"
     "b loopF\nendF:\npush.v local.w\npush.v local.v\npush.v local.u\npush.v local.t\npush.v local.z\n"
     "push.v local.s\ncall.i test_record 6\nret.v"},
    // A loop kernel reading elements by registers: with two indices past the row (32001), below it (-31999),
    // with a row that wraps round in 32 bits (134218 * 32000 + -8703 is 1) and with fractions.
    {"kernelElements",
     "push.e 5\npush.e 1\npop.v.i local.a[]\npush.e 6\npush.i 32001\npop.v.i local.a[]\n"
     "push.e 0\npush.e 0\npop.v.i local.b[]\npush.e 1\npush.e 1\npop.v.i local.b[]\n"
     "push.e 1\npush.e 2\npop.v.i local.b[]\n"
     "push.i 134218\npush.e 3\npop.v.i local.b[]\npush.d 1.7\npush.e 4\npop.v.d local.b[]\n"
     "push.i 32001\npush.e 0\npop.v.i local.c[]\npush.e 1\npush.e 1\npop.v.i local.c[]\n"
     "push.i -31999\npush.e 2\npop.v.i local.c[]\npush.i -8703\npush.e 3\npop.v.i local.c[]\n"
     "push.d 1.2\npush.e 4\npop.v.d local.c[]\n"
     "push.e 0\npop.v.i local.j\npush.e 0\npop.v.i local.k\npush.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\n"
     "top:\npush.v local.i\npush.e 5\nslt.i.v\nbf end\n"
     "push.e -7\npush.v local.i\nconv.v.i\npush.v stacktop.b[]\npush.e 0\nadd.i.v\npop.v.v local.j\n"
     "push.e -7\npush.v local.i\nconv.v.i\npush.v stacktop.c[]\npush.e 0\nadd.i.v\npop.v.v local.k\n"
     "push.v local.s\npush.e 10\nmul.i.v\npush.e -7\npush.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\n"
     "push.v local.k\nconv.v.i\nadd.i.i\npush.v stacktop.a[]\nadd.v.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v"},
    // Loop kernels whose last statement's variable lives in a processor register: read by an earlier
    // statement (t), combined and stored in one step by each operator order (s, p, q), read by an operator
    // that can fail (v); a loop's variable that enters the 32 bits from below on its way (x); bodies that
    // store the loop's variable themselves, before a remainder of it (w) and as their last statement (u).
    {"kernelKept",
     "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.t\npush.e 0\npop.v.i local.i\nloopG:\npush.v local.i\n"
     "push.e 12\nslt.i.v\nbf endG\npush.v local.t\npush.v local.s\nadd.v.v\npop.v.v local.t\npush.v local.s\n"
     "push.v local.i\npush.e 5\nmod.i.v\nsub.v.v\npop.v.v local.s\npush.v local.i\npush.e 1\nadd.i.v\n"
     "pop.v.v local.i\nb loopG\nendG:\npush.e 3\npop.v.i local.p\npush.e 1\npop.v.i local.i\nloopH:\n"
     "push.v local.i\npush.e 6\nsle.i.v\nbf endH\npush.v local.i\npush.e 4\nmod.i.v\npush.v local.p\nsub.v.v\n"
     "pop.v.v local.p\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopH\nendH:\npush.e 1\n"
     "pop.v.i local.q\npush.e 1\npop.v.i local.i\nloopJ:\npush.v local.i\npush.e 6\nslt.i.v\nbf endJ\n"
     "push.v local.i\npush.e 3\nmod.i.v\npush.e 2\nadd.i.v\npush.v local.q\nmul.v.v\npop.v.v local.q\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopJ\nendJ:\npush.e 8\npop.v.i local.v\n"
     "push.e 0\npop.v.i local.i\nloopK:\npush.v local.i\npush.e 3\nslt.i.v\nbf endK\npush.d 100\nconv.d.v\n"
     "push.v local.v\ndiv.v.v\npop.v.v local.v\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopK\n"
     "endK:\npush.e 0\npop.v.i local.x\npush.d -2147483651\npop.v.d local.i\nloopL:\npush.v local.i\n"
     "push.i -2147483644\nslt.i.v\nbf endL\npush.v local.x\npush.v local.i\npush.e 7\nmod.i.v\nadd.v.v\n"
     "pop.v.v local.x\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopL\nendL:\npush.e 0\n"
     "pop.v.i local.w\npush.e 0\npop.v.i local.i\nloopM:\npush.v local.i\npush.e 30\nslt.i.v\nbf endM\n"
     "push.e 2\npush.v local.i\nadd.v.i\npop.v.v local.i\npush.v local.w\npush.v local.i\npush.e 4\nmod.i.v\n"
     "add.v.v\npop.v.v local.w\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopM\nendM:\n"
     "push.e 0\npop.v.i local.u\npush.e 1\npop.v.i local.i\nloopN:\npush.v local.i\npush.e 100\nslt.i.v\n"
     "bf endN\npush.v local.u\npush.v local.i\npush.e 4\nmod.i.v\nadd.v.v\npop.v.v local.u\npush.v local.i\n"
     "push.e 2\nmul.i.v\npop.v.v local.i\npush.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loopN\n"
     "endN:\npush.v local.s\npush.v local.t\npush.v local.p\npush.v local.q\npush.v local.v\npush.v local.x\n"
     "push.v local.w\npush.v local.u\npush.v local.i\ncall.i test_record 9\nret.v"},
    // The same variable by two names (-6 and self): the kernel cannot keep it in one register, the loop
    // runs step by step.
    {"kernelAliases",
     "push.e 0\npop.v.i self.i\npush.e 0\npop.v.i global.n\ntop:\npush.v self.i\npush.e 4\nslt.i.v\nbf end\n"
     "push.v global.n\npush.v -6.i\nadd.v.v\npop.v.v global.n\n"
     "push.v self.i\npush.e 1\nadd.i.v\npop.v.v self.i\nb top\nend:\npush.v global.n\nret.v"},
    // A variable that is no real: neither the statement nor the kernel runs on it.
    {"kernelNotReal",
     "push.e 2\nconv.i.v\ncall.i test_int32 1\npop.v.v local.k\npush.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\n"
     "top:\npush.v local.i\npush.e 3\nslt.i.v\nbf end\npush.v local.s\npush.v local.k\nadd.v.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v"},
    // Elements in the generator's form (the instance pushed before the index): stores of each value type and
    // reads, of a local and of self's array, with one and two indices.
    {"generatorElements",
     "push.e 1\npop.v.i local.j\npush.e 2\npop.v.i local.k\npush.e 3\npop.v.i self.m\npush.e 5\n"
     "push.e -7\npush.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\n"
     "pop.v.i stacktop.a[]\npush.d 6.5\npush.e -7\npush.v self.m\nconv.v.i\npop.v.d stacktop.a[]\n"
     "push.s \"t\"\nconv.s.v\npush.e -1\npush.v local.j\nconv.v.i\npop.v.v stacktop.b[]\n"
     "push.e -7\npush.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\n"
     "push.v stacktop.a[]\npush.e -7\npush.v self.m\nconv.v.i\npush.v stacktop.a[]\n"
     "push.e -1\npush.v local.j\nconv.v.i\npush.v stacktop.b[]\ncall.i test_record 3\nret.v"},
    // The argument slots: read straight (a string too), an array through the getter; a script writing a
    // slot past its arguments calls another, which finds it clear, and finds its own again afterwards.
    {"arguments",
     "push.e 4\nconv.i.v\npush.e 3\nconv.i.v\ncall.i scr_sum 2\npush.s \"b\"\nconv.s.v\npush.s \"a\"\n"
     "conv.s.v\ncall.i scr_sum 2\npush.e 1\nconv.i.v\ncall.i test_array 1\ncall.i scr_first 1\n"
     "push.e 1\nconv.i.v\ncall.i scr_high 1\ncall.i test_record 4\nret.v"},
    // Script calls, which the loop makes itself: recursion with fused reads of an argument, the same with an
    // int32 argument (the fused reads fall back), the first slots a fused read names in its word and one
    // past them, a return from inside a with that changed self (the caller's self comes back), and a text
    // argument returned as it is.
    {"calls",
     "push.e 5\npop.v.i self.mark\npush.e 6\npop.v.i other.mark\n"
     "push.e 10\nconv.i.v\ncall.i scr_fib 1\npush.e 9\nconv.i.v\ncall.i test_int32 1\ncall.i scr_fib 1\n"
     "push.e 8\nconv.i.v\npush.e 7\nconv.i.v\npush.e 6\nconv.i.v\npush.e 5\nconv.i.v\npush.e 4\nconv.i.v\n"
     "push.e 3\nconv.i.v\npush.e 2\nconv.i.v\npush.e 1\nconv.i.v\npush.e 0\nconv.i.v\ncall.i scr_wide 9\n"
     "call.i scr_away 0\npush.v self.mark\npush.s \"k\"\nconv.s.v\ncall.i scr_first 1\ncall.i test_record 6\nret.v"},
    // Two script calls in a loop, each through a link of its own once the callee is translated.
    {"linkedCalls",
     "push.e 0\npop.v.i local.i\npush.e 0\npop.v.i local.s\ntop:\npush.v local.i\npush.e 3\nslt.i.v\nbf end\n"
     "push.v local.s\npush.e 10\nmul.i.v\npush.v local.i\ncall.i scr_first 1\nadd.v.v\npop.v.v local.s\n"
     "push.e 1000\nconv.i.v\npush.v local.s\ncall.i scr_sum 2\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v"},
    // A fused operation whose result is the one argument of the script call after it hands it over in a
    // register (mul, div, sub); not to a built-in's call, nor to a call of two arguments. Three times: the
    // first call of each translates its script, the second makes its link, the third follows the link.
    {"argumentHandover",
     "push.e 0\npop.v.i local.i\ntop:\npush.v local.i\npush.e 3\nslt.i.v\nbf end\n"
     "push.d 2.5\npop.v.d local.x\npush.v local.x\npush.e 2\nsub.i.v\ncall.i test_record 1\npopz.v\n"
     "push.v local.x\npush.e 3\nmul.i.v\ncall.i scr_first 1\npush.v local.x\npush.e 4\ndiv.i.v\ncall.i scr_first 1\n"
     "push.v local.x\npush.e 10\nadd.i.v\npush.v local.x\npush.e 1\nsub.i.v\ncall.i scr_sum 2\n"
     "push.v local.x\npush.e 1\nsub.i.v\ncall.i scr_first 1\npush.e 2\nmul.i.v\ncall.i test_record 4\npopz.v\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v"},
    // A script that begins by comparing argument0 with a constant gets it from the call in a register when
    // the argument is a fused operation's real: each comparison with each branch, for 2, 3 and 4 against 3;
    // three times, as above.
    {"entryCompares",
     "push.e 0\npop.v.i local.i\ntop:\npush.v local.i\npush.e 3\nslt.i.v\nbf end\n"
     "push.e 2\npop.v.i local.x\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_slt_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_slt_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_slt_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_slt_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_slt_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_slt_bf 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sle_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sle_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sle_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sle_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sle_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sle_bf 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_seq_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_seq_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_seq_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_seq_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_seq_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_seq_bf 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sne_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sne_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sne_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sne_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sne_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sne_bf 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sge_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sge_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sge_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sge_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sge_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sge_bf 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sgt_bt 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sgt_bt 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sgt_bt 1\nadd.v.v\n"
     "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_sgt_bf 1\npush.e 4\nmul.i.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_sgt_bf 1\npush.e 2\nmul.i.v\nadd.v.v\n"
     "push.v local.x\npush.e 2\nadd.i.v\ncall.i scr_sgt_bf 1\nadd.v.v\n"
     "call.i test_record 12\npopz.v\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v"},
    // Argument slots around calls: a script reads its own (self's and -6's names, argument_count) after a
    // call that got a text of them, writes a text past its arguments, which the next script at that depth
    // finds clear; a recursion deep enough to move the slots' store reads its arguments after each call.
    {"argumentWindows",
     "push.s \"p\"\nconv.s.v\npush.d 3\nconv.d.v\ncall.i scr_pair 2\ncall.i scr_fifth 0\n"
     "push.d 1000\nconv.d.v\npush.d 100\nconv.d.v\ncall.i scr_deep 2\ncall.i test_record 3\nret.v"},
    // Every comparison with each branch after it (two with the constant as push.i), for x below, at and
    // above the constant: each adds its bit to r when its branch is not taken.
    {"compareBranches",
     "push.e 2\npop.v.i local.x\ntop:\npush.v local.x\npush.e 5\nslt.i.v\nbf end\npush.e 0\npop.v.i local.r\n"
     "push.v local.x\npush.e 3\nslt.i.v\nbt t1\npush.v local.r\npush.e 1\nadd.i.v\npop.v.v local.r\nt1:\n"
     "push.v local.x\npush.e 3\nsle.i.v\nbf t2\npush.v local.r\npush.e 2\nadd.i.v\npop.v.v local.r\nt2:\n"
     "push.v local.x\npush.i 3\nseq.i.v\nbt t3\npush.v local.r\npush.e 4\nadd.i.v\npop.v.v local.r\nt3:\n"
     "push.v local.x\npush.e 3\nsne.i.v\nbf t4\npush.v local.r\npush.e 8\nadd.i.v\npop.v.v local.r\nt4:\n"
     "push.v local.x\npush.e 3\nsge.i.v\nbt t5\npush.v local.r\npush.e 16\nadd.i.v\npop.v.v local.r\nt5:\n"
     "push.v local.x\npush.e 3\nsgt.i.v\nbf t6\npush.v local.r\npush.e 32\nadd.i.v\npop.v.v local.r\nt6:\n"
     "push.v local.x\npush.e 3\nslt.i.v\nbf t7\npush.v local.r\npush.e 64\nadd.i.v\npop.v.v local.r\nt7:\n"
     "push.v local.x\npush.e 3\nsle.i.v\nbt t8\npush.v local.r\npush.e 128\nadd.i.v\npop.v.v local.r\nt8:\n"
     "push.v local.x\npush.e 3\nseq.i.v\nbf t9\npush.v local.r\npush.e 256\nadd.i.v\npop.v.v local.r\nt9:\n"
     "push.v local.x\npush.e 3\nsne.i.v\nbt t10\npush.v local.r\npush.e 512\nadd.i.v\npop.v.v local.r\nt10:\n"
     "push.v local.x\npush.e 3\nsge.i.v\nbf t11\npush.v local.r\npush.e 1024\nadd.i.v\npop.v.v local.r\nt11:\n"
     "push.v local.x\npush.i 3\nsgt.i.v\nbt t12\npush.v local.r\npush.e 2048\nadd.i.v\npop.v.v local.r\nt12:\n"
     "push.v local.r\ncall.i test_record 1\npopz.v\npush.v local.x\npush.e 1\nadd.i.v\npop.v.v local.x\nb top\n"
     "end:\npush.v local.x\nret.v"},
    // A one-argument recursion 3000 deep, each call handed its argument in a register, outgrows the stack
    // block and the argument store on the way down and adds argument0 to each return on the way up; a sum
    // of two texts and of two reals returned in one step; the same step at the run's own level, where it
    // ends the run.
    {"deepCalls",
     "push.d 3000\nconv.d.v\ncall.i scr_down 1\npush.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall.i scr_join 2\n"
     "push.d 0.5\nconv.d.v\npush.d 2\nconv.d.v\ncall.i scr_join 2\ncall.i test_record 3\npopz.v\n"
     "push.d 0.25\nconv.d.v\npush.v self.flag\nadd.v.v\nret.v"},
    // The locals list grows while the frame runs: a slot read before its variable exists (as 0) finds it
    // once it is made, after other locals have joined the list.
    {"localsGrow",
     "push.e 0\npop.v.i local.i\ntop:\npush.v local.i\npush.e 2\nslt.i.v\nbf end\n"
     "push.v local.late\ncall.i test_record 1\npopz.v\n"
     "push.e 1\npop.v.i local.a1\npush.e 2\npop.v.i local.a2\npush.e 3\npop.v.i local.a65\n"
     "push.v local.i\npush.e 10\nmul.i.v\npush.v local.a2\nadd.v.v\npop.v.v local.late\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.late\nret.v"},
};

class VMFuseTest : public test::VMTest {
 protected:
  std::string RunRecorded(const std::string& name) {
    test::ClearRecorded();
    ScriptValue v = Run(name);
    std::string out = test::Describe(v);
    ScriptValue_Free(&v);
    for (const auto& call : test::g_Recorded)
      for (const ScriptValue& a : call) out += " | " + test::Describe(a);
    return out;
  }
  // A code unit that adds up three calls of the script named, which takes no arguments.
  int32_t ThreeCallsOf(const std::string& script) {
    return Code("caller", "push.e 0\npop.v.i local.i\npush.e 0\npop.v.i local.s\ntop:\npush.v local.i\npush.e 3\n"
                          "slt.i.v\nbf end\npush.v local.s\ncall.i " + script + " 0\nadd.v.v\npop.v.v local.s\n"
                          "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v");
  }
  // Runs a code unit kept across runs (so its calls keep their links), describing its result.
  std::string RunCode(CCode* code) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Code_Execute(As(self), As(other), code, &result);
    std::string out = test::Describe(result);
    ScriptValue_Free(&result);
    return out;
  }
  // Loads the game with the program of that name and runs it once (its code is translated then).
  CCode* LoadAndRunOnce(const std::string& name) {
    const Program* program =
        std::find_if(std::begin(kPrograms), std::end(kPrograms), [&name](const Program& p) { return p.name == name; });
    int32_t index = Code(name, program->code);
    if (!Load()) {
      ADD_FAILURE() << LoadError();
      return nullptr;
    }
    CCode* code = CCode::CCodeFromIndex(index, false);
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Code_Execute(As(self), As(other), code, &result);
    ScriptValue_Free(&result);
    return code;
  }
};

// Each instruction the debugger's checks see: its call depth and offset.
std::vector<std::pair<int32_t, int32_t>> g_Seen;
bool RecordInstruction(VMContext* context) {
  g_Seen.emplace_back(context->callDepth, context->pc);
  return true;
}

void AddScripts(gamebuilder::GameBuilder* game) {
  game->AddScript("scr_sum", "push.v self.argument0\npush.v -6.argument1\nadd.v.v\nret.v\n");
  game->AddScript("scr_first", "push.v self.argument0\nret.v\n");
  game->AddScript("scr_high",
                  "push.e 7\npop.v.i self.argument5\ncall.i scr_fifth 0\npush.v self.argument5\npush.e 10\nmul.i.v\n"
                  "add.v.v\nret.v\n");
  game->AddScript("scr_fifth", "push.v self.argument5\nret.v\n");
  game->AddScript("scr_fib",
                  "push.v self.argument0\npush.e 2\nslt.i.v\nbf deeper\npush.v self.argument0\nret.v\ndeeper:\n"
                  "push.v -6.argument0\npush.e 1\nsub.i.v\ncall.i scr_fib 1\npush.v -6.argument0\npush.e 2\nsub.i.v\n"
                  "call.i scr_fib 1\nadd.v.v\nret.v\n");
  game->AddScript("scr_wide",
                  "push.v self.argument6\npush.e 2\nmul.i.v\npush.v self.argument7\npush.e 1\nsub.i.v\nadd.v.v\n"
                  "push.v self.argument8\npush.e 100\nmul.i.v\nadd.v.v\nret.v\n");
  game->AddScript("scr_pair",
                  "push.v self.argument1\ncall.i scr_first 1\npopz.v\n"
                  "push.v self.argument1\npush.v -6.argument0\npush.v self.argument0\npush.v self.argument_count\n"
                  "call.i test_record 4\npopz.v\n"
                  "push.s \"w\"\nconv.s.v\npop.v.v self.argument5\npush.v self.argument0\npush.e 10\nmul.i.v\nret.v\n");
  game->AddScript("scr_deep",
                  "push.v self.argument0\npush.e 0\nsgt.i.v\nbf bottom\npush.v self.argument1\npush.v self.argument0\n"
                  "push.e 1\nsub.i.v\ncall.i scr_deep 2\npush.v self.argument0\nadd.v.v\npush.v self.argument1\n"
                  "add.v.v\nret.v\nbottom:\npush.d 0\nconv.d.v\nret.v\n");
  for (const char* compare : {"slt", "sle", "seq", "sne", "sge", "sgt"})
    for (const char* branch : {"bt", "bf"})
      game->AddScript(std::string("scr_") + compare + "_" + branch,
                      std::string("push.v self.argument0\npush.e 3\n") + compare + ".i.v\n" + branch +
                          " yes\npush.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n");
  game->AddScript("scr_down",
                  "push.v self.argument0\npush.e 0\nsgt.i.v\nbf bottom\npush.v self.argument0\npush.e 1\nsub.i.v\n"
                  "call.i scr_down 1\npush.v self.argument0\nadd.v.v\nret.v\nbottom:\npush.v self.argument0\nret.v\n");
  game->AddScript("scr_join",
                  "push.v self.argument0\ncall.i scr_first 1\npush.v self.argument1\ncall.i scr_first 1\nadd.v.v\n"
                  "ret.v\n");
  game->AddScript("scr_wide_slt",  // compares with a constant of the long form
                  "push.v self.argument0\npush.i 40000\nslt.i.v\nbt yes\npush.d 0\nconv.d.v\nret.v\nyes:\n"
                  "push.d 1\nconv.d.v\nret.v\n");
  game->AddScript("scr_away", "push.e -2\npushenv end\nstart:\npush.v self.mark\nret.v\nend:\npopenv start\n");
}

TEST_F(VMFuseTest, FusedAndPlainRunsAgree) {
  AddScripts(&game);
  for (const Program& p : kPrograms) Code(p.name, p.code);
  ASSERT_TRUE(Load()) << LoadError();
  Variable_DeclareGlobal(Code_Variable_Find("g"));
  for (double flag : {0.0, 1.0}) {
    ScriptValue f;
    ScriptValue_InitReal(&f, flag);
    self->variables->Set(Code_Variable_Find("flag"), kArrayNoIndex, &f);
    for (const Program& p : kPrograms) {
      g_VMFuse = false;
      std::string plain = RunRecorded(p.name);
      g_VMFuse = true;
      std::string fused = RunRecorded(p.name);
      EXPECT_EQ(fused, plain) << p.name << " (flag " << flag << ")";
      g_VMDebugChecks = 1;  // every instruction through the debugger's checks
      std::string checked = RunRecorded(p.name);
      g_VMDebugChecks = 0;
      EXPECT_EQ(checked, plain) << p.name << " with the debugger's checks";
      // With a breakpoint or a step the checks see every instruction a run of the plain words passes.
      g_VMDebugHook = RecordInstruction;
      g_Seen.clear();
      g_VMFuse = false;
      g_VMDebugChecks = 1;
      std::string plainChecked = RunRecorded(p.name);
      std::vector<std::pair<int32_t, int32_t>> plainSeen;
      plainSeen.swap(g_Seen);
      g_VMFuse = true;
      g_VMDebugChecks = kVMDebugPlain;
      std::string stepped = RunRecorded(p.name);
      g_VMDebugChecks = 0;
      g_VMDebugHook = nullptr;
      EXPECT_EQ(stepped, plain) << p.name << " run from the original words";
      EXPECT_EQ(plainChecked, plain) << p.name;
      EXPECT_EQ(g_Seen, plainSeen) << p.name << ": the instructions the checks saw";
    }
  }
  g_VMFuse = true;
  EXPECT_EQ(RunRecorded("loop"), "real 590");
  EXPECT_EQ(RunRecorded("elements"), "real 11");
  EXPECT_EQ(RunRecorded("countDown"), "real 55");
  EXPECT_EQ(RunRecorded("expressions"),
            "real 0 | real 3 | real 9 | real 2 | real -0 | real -1 | real 99 | real 19.833333333333332");
  EXPECT_EQ(RunRecorded("kernel"), "real 0 | real 5 | real -85 | real -2");
  EXPECT_EQ(RunRecorded("kernelAliases"), "real 6");
  EXPECT_EQ(RunRecorded("kernelElements"), "real 66556");
  EXPECT_EQ(RunRecorded("kernelEdges"), "real 0 | real -23 | real -0 | real 9 | real 22 | real 9297 | real 10");
  EXPECT_EQ(RunRecorded("kernelKept"),
            "real 0 | real 127 | real 16 | real 15 | real -21 | real 12.5 | real 288 | real 2 | real -110 | real -21");
  EXPECT_EQ(RunRecorded("generatorElements"), "real 0 | string \"t\" | real 6.5 | real 5");
  EXPECT_EQ(RunRecorded("arguments"), "real 0 | real 70 | array | string \"ab\" | real 7");
  EXPECT_EQ(RunRecorded("localsGrow"), "real 12 | real 0 | real 2");
  EXPECT_EQ(RunRecorded("compareBranches"), "real 5 | real 2142 | real 3843 | real 1197")
      << "not taken below 3: sle bf, seq bt, sne bf, sge bt, slt bf, sgt bt; at 3: slt bt, sle bf, seq bf, sne bt, "
         "sge bf, sgt bt; above: slt bt, seq bt, sne bf, sgt bf, sle bt, sge bf";
  EXPECT_EQ(RunRecorded("argumentWindows"),
            "real 0 | real 2 | real 3 | real 3 | string \"p\" | real 105050 | real 0 | real 30")
      << "count 2, argument0 3 by both names, argument1 the text; 100 + 99 + ... + 1 + 100 * 1000; slot 5 clear; "
         "3 * 10";
  EXPECT_EQ(RunRecorded("calls"), "real 0 | string \"k\" | real 5 | real 6 | real 818 | int32 34 | real 55");
  EXPECT_EQ(RunRecorded("linkedCalls"), "real 111012") << "(0 + 1000) * 10 + 1 + 1000, * 10 + 2 + 1000";
  std::string handed = " | real 0.5 | real 3 | real 14 | real 0.625 | real 7.5";
  EXPECT_EQ(RunRecorded("argumentHandover"), "real 3" + handed + handed + handed)
      << "2.5 - 2; then, the last pushed first: (2.5 - 1) * 2, (2.5 + 10) + (2.5 - 1), 2.5 / 4, 2.5 * 3";
}

// The table above translates the scripts in its plain run first; here they are translated fused, so each
// comparison script begins with its fused compare-and-branch, which takes argument0 from the call's register
// once the call follows its link (the third time round).
TEST_F(VMFuseTest, AScriptThatBeginsByComparingItsArgumentTakesItFromTheCall) {
  AddScripts(&game);
  for (const Program& p : kPrograms) Code(p.name, p.code);
  // A comparison with a constant of the long form is run as it is (the entry is for the short form).
  Code("wideEntry",
       "push.e 0\npop.v.i local.i\ntop:\npush.v local.i\npush.e 3\nslt.i.v\nbf end\npush.i 39999\npop.v.i local.x\n"
       "push.v local.x\npush.e 0\nadd.i.v\ncall.i scr_wide_slt 1\npush.e 2\nmul.i.v\n"
       "push.v local.x\npush.e 1\nadd.i.v\ncall.i scr_wide_slt 1\nadd.v.v\ncall.i test_record 1\npopz.v\n"
       "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\nend:\npush.e 0\nconv.i.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  g_VMFuse = true;
  std::string values =
      " | real 6 | real 1 | real 4 | real 3 | real 2 | real 5 | real 5 | real 2 | real 1 | real 6 | "
      "real 3 | real 4";
  EXPECT_EQ(RunRecorded("entryCompares"), "real 3" + values + values + values)
      << "4 * f(2) + 2 * f(3) + f(4), f 1 where the branch is taken, from sgt bf (pushed last) to slt bt";
  EXPECT_EQ(RunRecorded("wideEntry"), "real 0 | real 2 | real 2 | real 2") << "2 * f(39999) + f(40000)";
}

// The table above runs the scripts as translated plain; here they are translated fused from their first
// call, so recursion runs through the links the calls make: one argument handed over in a register, a
// script's first comparison of it, a base case returning it, a sum returned in one step, and each of them
// falling back where an operand is not a real, with the debugger's checks off and on. Three times, as above.
TEST_F(VMFuseTest, FusedScriptsCallEachOtherAsThePlainOnesDo) {
  AddScripts(&game);
  for (const Program& p : kPrograms) Code(p.name, p.code);
  ASSERT_TRUE(Load()) << LoadError();
  g_VMFuse = true;
  for (uint8_t checks : {0, 0, 0, 1}) {
    g_VMDebugChecks = checks;
    EXPECT_EQ(RunRecorded("calls"), "real 0 | string \"k\" | real 5 | real 6 | real 818 | int32 34 | real 55")
        << "checks " << int{checks};
    EXPECT_EQ(RunRecorded("deepCalls"), "real 0.25 | real 2.5 | string \"ab\" | real 4501500")
        << "checks " << int{checks};
    EXPECT_EQ(RunRecorded("argumentWindows"),
              "real 0 | real 2 | real 3 | real 3 | string \"p\" | real 105050 | real 0 | real 30")
        << "checks " << int{checks};
  }
  g_VMDebugChecks = 0;
  CScript* down = Script_Get(Script_Find("scr_down"));
  ASSERT_NE(down, nullptr);
  const uint8_t* words = down->code->bytecode->m_data;
  EXPECT_NE(VM_Get32(words + 20) & kVMFuseCallsNext, 0u) << "argument0 - 1, then the call of one argument";
  EXPECT_EQ(VM_Get32(words + 52) >> 24, kVMFuseAddReturn) << "the sum, then its return";
}

// With the debugger's checks on, a call that follows its link is checked and its callee entered through
// the checks as well: they see the first instruction of scr_down at each depth it recurses to, though the
// call of one argument would otherwise hand the argument over and enter at the callee's comparison.
TEST_F(VMFuseTest, WithTheDebuggersChecksOnEveryCalleeIsEnteredThroughThem) {
  AddScripts(&game);
  Code("down", "push.e 4\nconv.i.v\ncall.i scr_down 1\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  g_VMFuse = true;
  EXPECT_EQ(RunRecorded("down"), "real 10");  // translates scr_down and makes its call's link
  g_VMDebugHook = RecordInstruction;
  g_Seen.clear();
  g_VMDebugChecks = 1;
  EXPECT_EQ(RunRecorded("down"), "real 10");
  g_VMDebugChecks = 0;
  g_VMDebugHook = nullptr;
  for (int32_t depth = 1; depth <= 5; ++depth)
    EXPECT_TRUE(std::find(g_Seen.begin(), g_Seen.end(), std::make_pair(depth, 0)) != g_Seen.end()) << "depth " << depth;
}

// A call's link to its callee is made in one run and followed in the next, until the callee's code is
// replaced (as a restart prepares the scripts again): the call then finds the new code, not the freed one.
TEST_F(VMFuseTest, ACallFollowsItsLinkOnlyWhileTheCalleesCodeStays) {
  game.AddScript("scr_k", "push.d 1\nconv.d.v\nret.v\n");
  int32_t two = Code("two", "push.d 2\nconv.d.v\nret.v");
  int32_t caller = ThreeCallsOf("scr_k");
  ASSERT_TRUE(Load()) << LoadError();
  CCode* code = CCode::CCodeFromIndex(caller, false);
  auto run = [&] { return RunCode(code); };
  // The first call translates the callee, the second makes the link, the third and the next run follow it.
  EXPECT_EQ(run(), "real 3");
  EXPECT_EQ(run(), "real 3");
  CScript* script = Script_Get(Script_Find("scr_k"));
  ASSERT_NE(script, nullptr);
  script->codeIndex = two;
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(run(), "real 6");
  EXPECT_EQ(run(), "real 6");
  delete code;
}

// Calls that have made their links are timed once the profiler starts: the loop's own frames open no
// section, so every call the profiler sees goes through the script table.
TEST_F(VMFuseTest, CallsThroughTheirLinksAreTimedOnceTheProfilerStarts) {
  game.AddScript("scr_timed", "push.d 1\nconv.d.v\nret.v\n");
  int32_t caller = ThreeCallsOf("scr_timed");
  ASSERT_TRUE(Load()) << LoadError();
  CCode* code = CCode::CCodeFromIndex(caller, false);
  auto run = [&] { return RunCode(code); };
  EXPECT_EQ(run(), "real 3");
  EXPECT_EQ(run(), "real 3");
  test::TempDir dir;
  std::string report = dir / "profile.txt";
  Profiler_Init(report.c_str(), 0);
  Profiler_StartFrame();
  EXPECT_EQ(run(), "real 3");
  Profiler_EndFrame();
  Profiler_Finish();
  Profiler_Free();
  // Linked again once it is off.
  EXPECT_EQ(run(), "real 3");
  EXPECT_EQ(run(), "real 3");
  delete code;
  std::string text = test::ReadFile(report);
  EXPECT_TRUE(std::regex_search(text, std::regex("\nScript_scr_timed +[0-9.]+ +[0-9.]+ +3\\.000\n"))) << text;
}

// A statement of a loop kernel that must fail (a division by zero) is left to its instructions, which raise
// the error, after the iterations and statements before it: the loop's variables hold what they held then.
TEST_F(VMFuseTest, AKernelStatementThatFailsLeavesTheLoopAtThatStatement) {
  struct Case {
    const char* name;
    const char* body;  // the loop's statements, i running from -2 while below 3
    double s, t;       // what s and t hold when 12 / 0 fails
    const char* why;
  };
  const Case cases[] = {
      {"failsAlone", "push.v self.s\npush.e 12\nconv.i.v\npush.v self.i\ndiv.v.v\nadd.v.v\npop.v.v self.s\n", -18, 0,
       "12 / -2 + 12 / -1, then 12 / 0 fails"},
      {"failsSecond",
       "push.v self.t\npush.e 1\nadd.i.v\npop.v.v self.t\n"
       "push.v self.s\npush.e 12\nconv.i.v\npush.v self.i\ndiv.v.v\nadd.v.v\npop.v.v self.s\n",
       -18, 3, "the statement before the failing one ran in the iteration that fails"},
  };
  for (const Case& c : cases)
    Code(c.name, std::string("push.e 0\npop.v.i self.s\npush.e 0\npop.v.i self.t\npush.e -2\npop.v.i self.i\n"
                             "top:\npush.v self.i\npush.e 3\nslt.i.v\nbf end\n") +
                     c.body + "push.v self.i\npush.e 1\nadd.i.v\npop.v.v self.i\nb top\nend:\npush.v self.s\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  for (const Case& c : cases)
    for (bool fuse : {false, true}) {
      g_VMFuse = fuse;
      g_CatchErrors = 1;  // the error ends only the run, as during a watch
      ScriptValue v = Run(c.name);
      ScriptValue_Free(&v);
      g_CatchErrors = 0;
      EXPECT_EQ(g_ErrorRaised, 1) << c.name << " fused " << fuse;
      g_ErrorRaised = 0;
      EXPECT_EQ(InstanceReal(self, "s"), c.s) << c.name << ": " << c.why << " (fused " << fuse << ")";
      EXPECT_EQ(InstanceReal(self, "t"), c.t) << c.name << ": " << c.why << " (fused " << fuse << ")";
      EXPECT_EQ(InstanceReal(self, "i"), 0) << c.name << " fused " << fuse;
    }
  g_VMFuse = true;
}

TEST_F(VMFuseTest, TheFusedWordsAreTheFirstOfEachSequenceAndTheOthersStay) {
  int32_t index = Code("loop", kPrograms[0].code);
  ASSERT_TRUE(Load()) << LoadError();
  CCode* code = CCode::CCodeFromIndex(index, false);
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  Code_Execute(As(self), As(other), code, &result);
  VMBuffer* buffer = code->bytecode;
  ASSERT_TRUE(buffer->m_fused);
  ASSERT_NE(buffer->m_pristine, nullptr);
  int fused = 0, changedWords = 0;
  std::vector<uint32_t> opcodes, links;
  for (int32_t at = 0; at < buffer->m_size; at += 4) {
    uint32_t now = VM_Get32(buffer->m_data + at), before = VM_Get32(buffer->m_pristine + at);
    if (now == before) continue;
    ++changedWords;
    uint32_t op = now >> 24;
    // An expression or a loop kernel carries its program's number in the immediate; a compare-and-branch
    // names its comparison and branch in the first type field; the other sequences change only the opcode
    // (and the constant's form).
    if (op == kVMFuseCompareBranch) {
      EXPECT_EQ((now >> 16) & 0xF, VM_FuseCompareBranchField(kVMOpSlt, kVMOpBf)) << "slt, then bf";
      EXPECT_EQ(now & 0x0000FFFFu, before & 0x0000FFFFu);
    } else if (op != kVMFuseExpression && op != kVMFuseLoopKernel) {
      EXPECT_EQ(now & 0x000FFFFFu, before & 0x000FFFFFu) << "only the opcode (and the constant's form) change";
    }
    fused += op < 0x40 ? 1 : 0;
    opcodes.push_back(op);
  }
  EXPECT_EQ(changedWords, fused);
  EXPECT_EQ(opcodes, (std::vector<uint32_t>{kVMFuseCompareBranch, kVMFuseExpression, kVMFuseLoopKernel}))
      << "the test and its branch; the statement; the increment, the branch back and the test again";
  EXPECT_EQ(VM_Get32(buffer->m_data + buffer->m_size) >> 24, kVMOpCodeEnd) << "the end word behind the code";
  delete code;
}

// The loops of the kernels' edge cases above run as loop kernels, each of them.
TEST_F(VMFuseTest, EachLoopOfTheKernelEdgeCasesIsAKernel) {
  const std::pair<const char*, int> cases[] = {{"kernelEdges", 6}, {"kernelKept", 7}};
  std::vector<int32_t> indices;
  for (const auto& [name, loops] : cases) {
    auto program = std::find_if(std::begin(kPrograms), std::end(kPrograms),
                                [name = name](const Program& p) { return std::string(p.name) == name; });
    ASSERT_NE(program, std::end(kPrograms)) << name;
    indices.push_back(Code(program->name, program->code));
  }
  ASSERT_TRUE(Load()) << LoadError();
  for (size_t c = 0; c < std::size(cases); ++c) {
    CCode* code = CCode::CCodeFromIndex(indices[c], false);
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Code_Execute(As(self), As(other), code, &result);
    int kernels = 0;
    for (int32_t at = 0; at < code->bytecode->m_size; at += 4)
      kernels += VM_Get32(code->bytecode->m_data + at) >> 24 == kVMFuseLoopKernel ? 1 : 0;
    EXPECT_EQ(kernels, cases[c].second) << cases[c].first;
    ScriptValue_Free(&result);
    delete code;
  }
}

}  // namespace

// Each compare-and-branch is marked with its own comparison and branch, so the runs above went through the
// handler of every pair (the agreement would hold with every test left to its instructions).
TEST_F(VMFuseTest, EachCompareAndBranchNamesItsComparisonAndBranch) {
  CCode* code = LoadAndRunOnce("compareBranches");
  ASSERT_NE(code, nullptr);
  VMBuffer* buffer = code->bytecode;
  ASSERT_TRUE(buffer->m_fused);
  std::vector<uint32_t> fields;
  for (int32_t at = 0; at < buffer->m_size; at += 4) {
    uint32_t now = VM_Get32(buffer->m_data + at);
    if (now >> 24 == kVMFuseCompareBranch) fields.push_back((now >> 16) & 0xF);
  }
  const std::pair<uint32_t, uint32_t> kInOrder[] = {
      {kVMOpSlt, kVMOpBf}, {kVMOpSlt, kVMOpBt}, {kVMOpSle, kVMOpBf}, {kVMOpSeq, kVMOpBt}, {kVMOpSne, kVMOpBf},
      {kVMOpSge, kVMOpBt}, {kVMOpSgt, kVMOpBf}, {kVMOpSlt, kVMOpBf}, {kVMOpSle, kVMOpBt}, {kVMOpSeq, kVMOpBf},
      {kVMOpSne, kVMOpBt}, {kVMOpSge, kVMOpBf}, {kVMOpSgt, kVMOpBt}};
  std::vector<uint32_t> expected;
  for (auto [compare, branch] : kInOrder) expected.push_back(VM_FuseCompareBranchField(compare, branch));
  EXPECT_EQ(fields, expected) << "the loop's test, then the twelve in order";
  delete code;
}

// The loop makes the frames of script calls itself: each script call's word is marked for it (without
// that, the agreement above would hold with every call on the general path), its operand stays, and the
// calls of built-ins stay as they were. A fused read of argument0 names its slot in the word, and a
// script that returns its argument does so in one step.
TEST_F(VMFuseTest, ScriptCallsAreMarkedForTheLoopAndBuiltInCallsStay) {
  AddScripts(&game);
  CCode* code = LoadAndRunOnce("calls");
  ASSERT_NE(code, nullptr);
  VMBuffer* buffer = code->bytecode;
  ASSERT_TRUE(buffer->m_fused);
  std::vector<uint32_t> opcodes, links;
  for (int32_t at = 0; at < buffer->m_size; at += 4) {
    uint32_t before = VM_Get32(buffer->m_pristine + at);
    if (before >> 24 != kVMOpCall) continue;
    uint32_t now = VM_Get32(buffer->m_data + at);
    EXPECT_EQ(now & 0x00FF001Fu, before & 0x00FFFFFFu) << "the types and the count";
    EXPECT_EQ(VM_Get32(buffer->m_data + at + 4), VM_Get32(buffer->m_pristine + at + 4)) << "the callee";
    opcodes.push_back(now >> 24);
    if (now >> 24 == kVMFuseCallScript) links.push_back(now & 0xFFE0u);
    at += 4;
  }
  EXPECT_EQ(opcodes, (std::vector<uint32_t>{kVMFuseCallScript, kVMOpCall, kVMFuseCallScript, kVMFuseCallScript,
                                          kVMFuseCallScript, kVMFuseCallScript, kVMOpCall}));
  std::sort(links.begin(), links.end());
  EXPECT_TRUE(links.front() != 0 && std::adjacent_find(links.begin(), links.end()) == links.end())
      << "each script call has a link of its own";
  CScript* fib = Script_Get(Script_Find("scr_fib"));
  ASSERT_NE(fib, nullptr);
  uint32_t first = VM_Get32(fib->code->bytecode->m_data);
  EXPECT_EQ(first >> 24, kVMFuseCompareBranch);
  EXPECT_EQ((first >> 21) & 7, 1u) << "argument0, as 0 + 1";
  CScript* returning = Script_Get(Script_Find("scr_first"));
  ASSERT_NE(returning, nullptr);
  EXPECT_EQ(VM_Get32(returning->code->bytecode->m_data) >> 24, kVMFuseReturnArgument) << "argument0 returned";
  delete code;
}
