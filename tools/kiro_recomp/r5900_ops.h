// Every R5900 operation the decoder knows, with its mnemonic. One list drives the enum and the names.
#pragma once

// clang-format off
#define KIRO_R5900_OPS(X) \
    X(Unknown, "unknown") \
    /* MIPS I-IV integer */ \
    X(SLL, "sll") X(SRL, "srl") X(SRA, "sra") X(SLLV, "sllv") X(SRLV, "srlv") X(SRAV, "srav") \
    X(JR, "jr") X(JALR, "jalr") X(MOVZ, "movz") X(MOVN, "movn") X(SYSCALL, "syscall") X(BREAK, "break") \
    X(SYNC, "sync") X(MFHI, "mfhi") X(MTHI, "mthi") X(MFLO, "mflo") X(MTLO, "mtlo") \
    X(DSLLV, "dsllv") X(DSRLV, "dsrlv") X(DSRAV, "dsrav") X(MULT, "mult") X(MULTU, "multu") \
    X(DIV, "div") X(DIVU, "divu") X(ADD, "add") X(ADDU, "addu") X(SUB, "sub") X(SUBU, "subu") \
    X(AND, "and") X(OR, "or") X(XOR, "xor") X(NOR, "nor") X(MFSA, "mfsa") X(MTSA, "mtsa") \
    X(SLT, "slt") X(SLTU, "sltu") X(DADD, "dadd") X(DADDU, "daddu") X(DSUB, "dsub") X(DSUBU, "dsubu") \
    X(TGE, "tge") X(TGEU, "tgeu") X(TLT, "tlt") X(TLTU, "tltu") X(TEQ, "teq") X(TNE, "tne") \
    X(DSLL, "dsll") X(DSRL, "dsrl") X(DSRA, "dsra") X(DSLL32, "dsll32") X(DSRL32, "dsrl32") X(DSRA32, "dsra32") \
    X(BLTZ, "bltz") X(BGEZ, "bgez") X(BLTZL, "bltzl") X(BGEZL, "bgezl") \
    X(TGEI, "tgei") X(TGEIU, "tgeiu") X(TLTI, "tlti") X(TLTIU, "tltiu") X(TEQI, "teqi") X(TNEI, "tnei") \
    X(BLTZAL, "bltzal") X(BGEZAL, "bgezal") X(BLTZALL, "bltzall") X(BGEZALL, "bgezall") \
    X(MTSAB, "mtsab") X(MTSAH, "mtsah") \
    X(J, "j") X(JAL, "jal") X(BEQ, "beq") X(BNE, "bne") X(BLEZ, "blez") X(BGTZ, "bgtz") \
    X(ADDI, "addi") X(ADDIU, "addiu") X(SLTI, "slti") X(SLTIU, "sltiu") X(ANDI, "andi") X(ORI, "ori") \
    X(XORI, "xori") X(LUI, "lui") X(BEQL, "beql") X(BNEL, "bnel") X(BLEZL, "blezl") X(BGTZL, "bgtzl") \
    X(DADDI, "daddi") X(DADDIU, "daddiu") X(LDL, "ldl") X(LDR, "ldr") X(LQ, "lq") X(SQ, "sq") \
    X(LB, "lb") X(LH, "lh") X(LWL, "lwl") X(LW, "lw") X(LBU, "lbu") X(LHU, "lhu") X(LWR, "lwr") X(LWU, "lwu") \
    X(SB, "sb") X(SH, "sh") X(SWL, "swl") X(SW, "sw") X(SDL, "sdl") X(SDR, "sdr") X(SWR, "swr") \
    X(CACHE, "cache") X(LL, "ll") X(LWC1, "lwc1") X(PREF, "pref") X(LQC2, "lqc2") X(LD, "ld") \
    X(SC, "sc") X(SWC1, "swc1") X(SQC2, "sqc2") X(SD, "sd") \
    /* multiply/divide pipelines and MMI */ \
    X(MADD, "madd") X(MADDU, "maddu") X(PLZCW, "plzcw") X(MFHI1, "mfhi1") X(MTHI1, "mthi1") \
    X(MFLO1, "mflo1") X(MTLO1, "mtlo1") X(MULT1, "mult1") X(MULTU1, "multu1") X(DIV1, "div1") \
    X(DIVU1, "divu1") X(MADD1, "madd1") X(MADDU1, "maddu1") \
    X(PMFHL_LW, "pmfhl.lw") X(PMFHL_UW, "pmfhl.uw") X(PMFHL_SLW, "pmfhl.slw") X(PMFHL_LH, "pmfhl.lh") \
    X(PMFHL_SH, "pmfhl.sh") X(PMTHL_LW, "pmthl.lw") X(PMFHL_NONE, "pmfhl") X(PMTHL_NONE, "pmthl") \
    X(PSLLH, "psllh") X(PSRLH, "psrlh") X(PSRAH, "psrah") X(PSLLW, "psllw") X(PSRLW, "psrlw") X(PSRAW, "psraw") \
    X(PADDW, "paddw") X(PSUBW, "psubw") X(PCGTW, "pcgtw") X(PMAXW, "pmaxw") X(PADDH, "paddh") \
    X(PSUBH, "psubh") X(PCGTH, "pcgth") X(PMAXH, "pmaxh") X(PADDB, "paddb") X(PSUBB, "psubb") \
    X(PCGTB, "pcgtb") X(PADDSW, "paddsw") X(PSUBSW, "psubsw") X(PEXTLW, "pextlw") X(PPACW, "ppacw") \
    X(PADDSH, "paddsh") X(PSUBSH, "psubsh") X(PEXTLH, "pextlh") X(PPACH, "ppach") X(PADDSB, "paddsb") \
    X(PSUBSB, "psubsb") X(PEXTLB, "pextlb") X(PPACB, "ppacb") X(PEXT5, "pext5") X(PPAC5, "ppac5") \
    X(PABSW, "pabsw") X(PCEQW, "pceqw") X(PMINW, "pminw") X(PADSBH, "padsbh") X(PABSH, "pabsh") \
    X(PCEQH, "pceqh") X(PMINH, "pminh") X(PCEQB, "pceqb") X(PADDUW, "padduw") X(PSUBUW, "psubuw") \
    X(PEXTUW, "pextuw") X(PADDUH, "padduh") X(PSUBUH, "psubuh") X(PEXTUH, "pextuh") X(PADDUB, "paddub") \
    X(PSUBUB, "psubub") X(PEXTUB, "pextub") X(QFSRV, "qfsrv") \
    X(PMADDW, "pmaddw") X(PSLLVW, "psllvw") X(PSRLVW, "psrlvw") X(PMSUBW, "pmsubw") X(PMFHI, "pmfhi") \
    X(PMFLO, "pmflo") X(PINTH, "pinth") X(PMULTW, "pmultw") X(PDIVW, "pdivw") X(PCPYLD, "pcpyld") \
    X(PMADDH, "pmaddh") X(PHMADH, "phmadh") X(PAND, "pand") X(PXOR, "pxor") X(PMSUBH, "pmsubh") \
    X(PHMSBH, "phmsbh") X(PEXEH, "pexeh") X(PREVH, "prevh") X(PMULTH, "pmulth") X(PDIVBW, "pdivbw") \
    X(PEXEW, "pexew") X(PROT3W, "prot3w") \
    X(PMADDUW, "pmadduw") X(PSRAVW, "psravw") X(PMTHI, "pmthi") X(PMTLO, "pmtlo") X(PINTEH, "pinteh") \
    X(PMULTUW, "pmultuw") X(PDIVUW, "pdivuw") X(PCPYUD, "pcpyud") X(POR, "por") X(PNOR, "pnor") \
    X(PEXCH, "pexch") X(PCPYH, "pcpyh") X(PEXCW, "pexcw") \
    /* COP0 */ \
    X(MFC0, "mfc0") X(MTC0, "mtc0") X(BC0F, "bc0f") X(BC0T, "bc0t") X(BC0FL, "bc0fl") X(BC0TL, "bc0tl") \
    X(TLBR, "tlbr") X(TLBWI, "tlbwi") X(TLBWR, "tlbwr") X(TLBP, "tlbp") X(ERET, "eret") X(EI, "ei") X(DI, "di") \
    /* COP1 */ \
    X(MFC1, "mfc1") X(CFC1, "cfc1") X(MTC1, "mtc1") X(CTC1, "ctc1") \
    X(BC1F, "bc1f") X(BC1T, "bc1t") X(BC1FL, "bc1fl") X(BC1TL, "bc1tl") \
    X(ADD_S, "add.s") X(SUB_S, "sub.s") X(MUL_S, "mul.s") X(DIV_S, "div.s") X(SQRT_S, "sqrt.s") \
    X(ABS_S, "abs.s") X(MOV_S, "mov.s") X(NEG_S, "neg.s") X(RSQRT_S, "rsqrt.s") X(ADDA_S, "adda.s") \
    X(SUBA_S, "suba.s") X(MULA_S, "mula.s") X(MADD_S, "madd.s") X(MSUB_S, "msub.s") X(MADDA_S, "madda.s") \
    X(MSUBA_S, "msuba.s") X(CVT_W_S, "cvt.w.s") X(MAX_S, "max.s") X(MIN_S, "min.s") X(C_F_S, "c.f.s") \
    X(C_EQ_S, "c.eq.s") X(C_LT_S, "c.lt.s") X(C_LE_S, "c.le.s") X(CVT_S_W, "cvt.s.w") \
    /* COP2 transfers and the VU0 macro instructions */ \
    X(QMFC2, "qmfc2") X(CFC2, "cfc2") X(QMTC2, "qmtc2") X(CTC2, "ctc2") \
    X(BC2F, "bc2f") X(BC2T, "bc2t") X(BC2FL, "bc2fl") X(BC2TL, "bc2tl") \
    X(VADDbc, "vadd") X(VSUBbc, "vsub") X(VMADDbc, "vmadd") X(VMSUBbc, "vmsub") X(VMAXbc, "vmax") \
    X(VMINIbc, "vmini") X(VMULbc, "vmul") X(VMULq, "vmulq") X(VMAXi, "vmaxi") X(VMULi, "vmuli") \
    X(VMINIi, "vminii") X(VADDq, "vaddq") X(VMADDq, "vmaddq") X(VADDi, "vaddi") X(VMADDi, "vmaddi") \
    X(VSUBq, "vsubq") X(VMSUBq, "vmsubq") X(VSUBi, "vsubi") X(VMSUBi, "vmsubi") X(VADD, "vadd") \
    X(VMADD, "vmadd") X(VMUL, "vmul") X(VMAX, "vmax") X(VSUB, "vsub") X(VMSUB, "vmsub") X(VOPMSUB, "vopmsub") \
    X(VMINI, "vmini") X(VIADD, "viadd") X(VISUB, "visub") X(VIADDI, "viaddi") X(VIAND, "viand") \
    X(VIOR, "vior") X(VCALLMS, "vcallms") X(VCALLMSR, "vcallmsr") \
    X(VADDAbc, "vadda") X(VSUBAbc, "vsuba") X(VMADDAbc, "vmadda") X(VMSUBAbc, "vmsuba") \
    X(VITOF0, "vitof0") X(VITOF4, "vitof4") X(VITOF12, "vitof12") X(VITOF15, "vitof15") \
    X(VFTOI0, "vftoi0") X(VFTOI4, "vftoi4") X(VFTOI12, "vftoi12") X(VFTOI15, "vftoi15") \
    X(VMULAbc, "vmula") X(VMULAq, "vmulaq") X(VABS, "vabs") X(VMULAi, "vmulai") X(VCLIPw, "vclipw") \
    X(VADDAq, "vaddaq") X(VMADDAq, "vmaddaq") X(VADDAi, "vaddai") X(VMADDAi, "vmaddai") X(VSUBAq, "vsubaq") \
    X(VMSUBAq, "vmsubaq") X(VSUBAi, "vsubai") X(VMSUBAi, "vmsubai") X(VADDA, "vadda") X(VMADDA, "vmadda") \
    X(VMULA, "vmula") X(VSUBA, "vsuba") X(VMSUBA, "vmsuba") X(VOPMULA, "vopmula") X(VNOP, "vnop") \
    X(VMOVE, "vmove") X(VMR32, "vmr32") X(VLQI, "vlqi") X(VSQI, "vsqi") X(VLQD, "vlqd") X(VSQD, "vsqd") \
    X(VDIV, "vdiv") X(VSQRT, "vsqrt") X(VRSQRT, "vrsqrt") X(VWAITQ, "vwaitq") X(VMTIR, "vmtir") \
    X(VMFIR, "vmfir") X(VILWR, "vilwr") X(VISWR, "viswr") X(VRNEXT, "vrnext") X(VRGET, "vrget") \
    X(VRINIT, "vrinit") X(VRXOR, "vrxor")
// clang-format on
